#pragma once

#include <string>
#include <vector>

// Line charts as plain SVG, written by the training program itself (no
// plotting program needed): a title, labelled axes with rounded ticks, a
// line and points for each series and a legend.
namespace Chart {

struct Series {
    std::string name;
    std::string colour;  // an SVG colour: "#1f77b4", "crimson"
    std::vector<double> x, y;  // the same length; points that are not finite are left out
};

struct LineChart {
    std::string title, xLabel, yLabel;
    std::vector<Series> series;
    bool wholeX = false;  // x counts something (epochs): ticks on whole numbers only
};

// The SVG document of the chart (an empty chart has its frame and title).
std::string svg(const LineChart& chart);

// Round tick values that cover [low, high] with about count steps; whole
// numbers only when whole.
std::vector<double> ticks(double low, double high, int count, bool whole = false);

// Text with &, < and > escaped for an SVG document.
std::string escaped(const std::string& text);

}  // namespace Chart
