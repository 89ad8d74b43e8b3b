// Line charts as plain SVG.
#include "chart.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <sstream>

#include "base/text.h"

namespace Chart {

namespace {

// Turns a chart's series into an SVG document held in a string. A first pass over the points finds
// the range of the finite values, ticks() widens that range to round numbers, and its first and
// last tick become the ends of each axis. Two lambdas then map data to pixels for the grid, the
// labels and the lines alike, so the ranges must be settled before anything is drawn. SVG paints
// in document order: background, grid and frame come first, the series on top.
constexpr double WIDTH = 720, HEIGHT = 420;
constexpr double LEFT = 80, RIGHT = 170, TOP = 40, BOTTOM = 60;  // margins around the plot

// One decimal is a tenth of a pixel at the chart's nominal size, which keeps long series compact.
std::string coordinate(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", v);
    return text;
}

}  // namespace

// Works in one pass over the input, so the ampersands it writes itself are not escaped again:
// "a<b" becomes "a&lt;b".
std::string escaped(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else
            out += c;
    }
    return out;
}

std::vector<double> ticks(double low, double high, int count, bool whole) {
    // Written as a negation so that a NaN bound lands here too. For a low of 37 the unit is 10,
    // giving 27, 37 and 47; the outer ticks differ, so the axis never has zero length.
    if (!(high > low)) {
        // One value: a tick at it and a unit around it.
        const double unit = low == 0 ? 1 : std::pow(10, std::floor(std::log10(std::abs(low))));
        return {low - std::max(unit, whole ? 1.0 : 0.0), low, low + std::max(unit, whole ? 1.0 : 0.0)};
    }
    // The count is only a target: the step is rounded up from this raw width. From 0 to 20 in 8
    // steps raw is 2.5, which is taken as it is, or becomes 5 for whole numbers.
    const double raw = (high - low) / std::max(1, count);
    const double magnitude = std::pow(10, std::floor(std::log10(raw)));
    double step = magnitude;
    // Steps of 2.5 are left out for whole numbers (2.5, 25 and 250 alike:
    // a step that is whole but starts off a multiple of 5 looks odd too).
    for (const double m : {1.0, 2.0, 2.5, 5.0, 10.0})
        if ((!whole || m != 2.5) && m * magnitude >= raw) {
            step = m * magnitude;
            break;
        }
    // Short ranges would give fractions: 1 to 3 in 8 steps picks 0.5, which is raised to 1 here.
    if (whole) step = std::max(1.0, std::round(step));
    std::vector<double> out;
    // Starts at the multiple of step at or below low. The half step of slack absorbs rounding
    // built up by the repeated addition, and a sum that should be zero but is a tiny remainder is
    // stored as 0.
    for (double t = std::floor(low / step) * step; t <= high + step * 0.5; t += step)
        out.push_back(std::abs(t) < step * 1e-9 ? 0 : t);
    // The loop can stop short of high: with step 5 and high 32 its limit is 34.5, so it ends at 30
    // and 35 is added here.
    if (out.back() < high) out.push_back(out.back() + step);
    return out;
}

std::string svg(const LineChart& chart) {
    double minX = std::numeric_limits<double>::infinity(), maxX = -minX, minY = minX, maxY = -minX;
    for (const Series& s : chart.series)
        for (size_t i = 0; i < s.x.size() && i < s.y.size(); i++) {
            if (!std::isfinite(s.x[i]) || !std::isfinite(s.y[i])) continue;
            minX = std::min(minX, s.x[i]);
            maxX = std::max(maxX, s.x[i]);
            minY = std::min(minY, s.y[i]);
            maxY = std::max(maxY, s.y[i]);
        }
    // All four bounds change together, so an infinite minX means that no finite point was found; a
    // 0 to 1 range keeps the mapping defined.
    if (!std::isfinite(minX)) minX = 0, maxX = 1, minY = 0, maxY = 1;
    const std::vector<double> xTicks = ticks(minX, maxX, 8, chart.wholeX), yTicks = ticks(minY, maxY, 6);
    const double x0 = xTicks.front(), x1 = xTicks.back(), y0 = yTicks.front(), y1 = yTicks.back();
    const double plotW = WIDTH - LEFT - RIGHT, plotH = HEIGHT - TOP - BOTTOM;
    auto px = [&](double x) { return LEFT + (x - x0) / (x1 - x0) * plotW; };
    // SVG's y grows downwards, so the value is subtracted from the bottom edge: y0 lands at 360
    // and y1 at 40.
    auto py = [&](double y) { return TOP + plotH - (y - y0) / (y1 - y0) * plotH; };

    std::ostringstream out;
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << WIDTH << "\" height=\"" << HEIGHT
        << "\" viewBox=\"0 0 " << WIDTH << " " << HEIGHT << "\" font-family=\"sans-serif\" font-size=\"12\">\n"
        << "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n"
        << "<text x=\"" << coordinate(WIDTH / 2) << "\" y=\"24\" text-anchor=\"middle\" font-size=\"15\">"
        << escaped(chart.title) << "</text>\n";
    // Grid, ticks and axis labels.
    for (const double t : xTicks)
        out << "<line x1=\"" << coordinate(px(t)) << "\" y1=\"" << coordinate(TOP) << "\" x2=\"" << coordinate(px(t))
            << "\" y2=\"" << coordinate(TOP + plotH) << "\" stroke=\"#e0e0e0\"/>\n"
            << "<text x=\"" << coordinate(px(t)) << "\" y=\"" << coordinate(TOP + plotH + 16)
            << "\" text-anchor=\"middle\">" << formatShort(t) << "</text>\n";
    for (const double t : yTicks)
        out << "<line x1=\"" << coordinate(LEFT) << "\" y1=\"" << coordinate(py(t)) << "\" x2=\"" << coordinate(LEFT + plotW)
            << "\" y2=\"" << coordinate(py(t)) << "\" stroke=\"#e0e0e0\"/>\n"
            << "<text x=\"" << coordinate(LEFT - 6) << "\" y=\"" << coordinate(py(t) + 4) << "\" text-anchor=\"end\">"
            << formatShort(t) << "</text>\n";
    out << "<rect x=\"" << coordinate(LEFT) << "\" y=\"" << coordinate(TOP) << "\" width=\"" << coordinate(plotW)
        << "\" height=\"" << coordinate(plotH) << "\" fill=\"none\" stroke=\"black\"/>\n"
        << "<text x=\"" << coordinate(LEFT + plotW / 2) << "\" y=\"" << coordinate(HEIGHT - 18)
        << "\" text-anchor=\"middle\">" << escaped(chart.xLabel) << "</text>\n"
        << "<text transform=\"translate(18 " << coordinate(TOP + plotH / 2) << ") rotate(-90)\" text-anchor=\"middle\">"
        << escaped(chart.yLabel) << "</text>\n";
    // The series, and the legend beside the plot.
    for (size_t k = 0; k < chart.series.size(); k++) {
        const Series& s = chart.series[k];
        // A skipped point leaves no gap, as the line joins its neighbours. The stream's position
        // tells whether a separating space is needed.
        std::ostringstream points;
        for (size_t i = 0; i < s.x.size() && i < s.y.size(); i++)
            if (std::isfinite(s.x[i]) && std::isfinite(s.y[i]))
                points << (points.tellp() > 0 ? " " : "") << coordinate(px(s.x[i])) << "," << coordinate(py(s.y[i]));
        const std::string colour = escaped(s.colour);
        out << "<polyline fill=\"none\" stroke=\"" << colour << "\" stroke-width=\"2\" points=\"" << points.str()
            << "\"/>\n";
        // Legend rows are 20 units apart, at 54, 74, 94 and so on, in the right margin.
        const double ly = TOP + 14 + 20 * double(k);
        out << "<line x1=\"" << coordinate(LEFT + plotW + 14) << "\" y1=\"" << coordinate(ly) << "\" x2=\""
            << coordinate(LEFT + plotW + 38) << "\" y2=\"" << coordinate(ly) << "\" stroke=\"" << colour
            << "\" stroke-width=\"2\"/>\n"
            << "<text x=\"" << coordinate(LEFT + plotW + 44) << "\" y=\"" << coordinate(ly + 4) << "\">"
            << escaped(s.name) << "</text>\n";
    }
    out << "</svg>\n";
    return out.str();
}

}  // namespace Chart
