# Builds the engine without CMake, with make and g++ only: the fastest
# program for the processor of the building machine (bmi2, popcnt or x64, as
# the "velmor" launcher chooses), the way testing frameworks build engines.
#   make [-j N] [EXE=path] [CXX=compiler] [VARIANT=bmi2|popcnt|x64] [TUNE=1]
#        [HIDDEN=N NETWORK=FILE]
# The CMake build (scripts/run.sh, scripts/test.sh) builds all three
# programs, the tests and the packages.

EXE ?= velmor

# The processor's flags; PEXT is slow on AMD processors before family 19h.
CPU_FLAGS := $(shell grep -m1 '^flags' /proc/cpuinfo 2>/dev/null)
CPU_VENDOR := $(shell grep -m1 '^vendor_id' /proc/cpuinfo 2>/dev/null | awk '{print $$3}')
CPU_FAMILY := $(shell grep -m1 '^cpu family' /proc/cpuinfo 2>/dev/null | awk '{print $$4}')
SLOW_PEXT := $(if $(filter AuthenticAMD,$(CPU_VENDOR)),$(shell [ "$(CPU_FAMILY)" -lt 25 ] 2>/dev/null && echo yes))

ifeq ($(VARIANT),)
  ifneq ($(and $(filter bmi2,$(CPU_FLAGS)),$(filter avx2,$(CPU_FLAGS)),$(if $(SLOW_PEXT),,yes)),)
    VARIANT := bmi2
  else ifneq ($(filter popcnt,$(CPU_FLAGS)),)
    VARIANT := popcnt
  else
    VARIANT := x64
  endif
endif

ifeq ($(VARIANT),bmi2)
  VARIANT_FLAGS := -mpopcnt -mbmi2 -mavx2 -DVELMOR_POPCNT -DVELMOR_PEXT
else ifeq ($(VARIANT),popcnt)
  VARIANT_FLAGS := -mpopcnt -DVELMOR_POPCNT
else ifeq ($(VARIANT),x64)
  VARIANT_FLAGS := -march=x86-64 -mtune=generic
else
  $(error VARIANT must be bmi2, popcnt or x64)
endif

# TUNE=1: the search parameters become UCI options (for SPSA tuning).
TUNE_FLAGS := $(if $(filter 1,$(TUNE)),-DVELMOR_TUNE)
# HIDDEN=N with NETWORK=FILE: a program for networks of N hidden neurons a
# side (the built-in network's size unless given), with FILE built in.
HIDDEN_FLAGS := $(if $(HIDDEN),-DVELMOR_HIDDEN=$(HIDDEN))

CXXFLAGS := -std=c++20 -O3 -DNDEBUG -Wall -Wextra -Isrc $(VARIANT_FLAGS) $(TUNE_FLAGS) $(HIDDEN_FLAGS) $(EXTRA_CXXFLAGS)
LDFLAGS := -pthread $(EXTRA_LDFLAGS)

# Objects per variant and compiler, so that builds with other settings do
# not mix.
OBJDIR ?= build-make/$(VARIANT)-$(notdir $(firstword $(CXX)))$(if $(filter 1,$(TUNE)),-tune)$(if $(HIDDEN),-h$(HIDDEN))
SOURCES := $(filter-out src/app/launcher.cpp,$(shell find src -name '*.cpp' | sort))
OBJECTS := $(SOURCES:%.cpp=$(OBJDIR)/%.o)

.PHONY: all clean
all: $(EXE)

$(EXE): $(OBJECTS)
	$(CXX) -o $@ $(OBJECTS) $(LDFLAGS)

# The built-in network, embedded into the evaluation's object.
NETWORK := $(CURDIR)/nets/default.vnn
$(OBJDIR)/src/eval/nnue.o: $(NETWORK)
$(OBJDIR)/src/eval/nnue.o: CXXFLAGS += -DVELMOR_NETWORK_FILE=\"$(NETWORK)\"

$(OBJDIR)/%.o: %.cpp
	@mkdir -p $(dir $@)
	$(CXX) $(CXXFLAGS) -MMD -MP -c $< -o $@

clean:
	rm -rf build-make

-include $(OBJECTS:.o=.d)
