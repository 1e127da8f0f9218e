#include "base/Contrast.h"

#include <algorithm>
#include <cmath>

namespace Contrast {

namespace {

double linear(double channel) {
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

QColor mixed(const QColor& from, const QColor& to, double share) {
    const auto channel = [share](double a, double b) { return a + (b - a) * share; };
    return QColor::fromRgbF(static_cast<float>(channel(from.redF(), to.redF())),
                            static_cast<float>(channel(from.greenF(), to.greenF())),
                            static_cast<float>(channel(from.blueF(), to.blueF())));
}

} // namespace

double luminance(const QColor& color) {
    const QColor rgb = color.toRgb();
    return 0.2126 * linear(rgb.redF()) + 0.7152 * linear(rgb.greenF()) +
           0.0722 * linear(rgb.blueF());
}

double ratio(const QColor& a, const QColor& b) {
    const double first = luminance(a);
    const double second = luminance(b);
    return (std::max(first, second) + 0.05) / (std::min(first, second) + 0.05);
}

QColor readable(const QColor& wanted, const QColor& background, double minimum) {
    const QColor opaque = wanted.toRgb();
    if (ratio(opaque, background) >= minimum)
        return opaque;
    // Towards whichever of black and white stands further from the background.
    const QColor extreme = ratio(Qt::black, background) >= ratio(Qt::white, background)
                               ? QColor(Qt::black)
                               : QColor(Qt::white);
    if (ratio(extreme, background) < minimum)
        return extreme;
    // The least mix that reaches the ratio, finer than an 8-bit channel can show.
    double low = 0;
    double high = 1;
    for (int step = 0; step < 12; ++step) {
        const double middle = (low + high) / 2;
        if (ratio(mixed(opaque, extreme, middle), background) >= minimum)
            high = middle;
        else
            low = middle;
    }
    // Rounded to 8-bit channels, the mix may fall a hair short: nudged on until it does not.
    QColor result = mixed(opaque, extreme, high);
    for (double share = high; ratio(result, background) < minimum && share < 1;) {
        share = std::min(1.0, share + 1.0 / 256);
        result = mixed(opaque, extreme, share);
    }
    return result;
}

} // namespace Contrast
