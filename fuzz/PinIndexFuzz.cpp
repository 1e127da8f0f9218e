/*
 * Fuzzes the pin index by decoding arbitrary bytes, encoding the result and decoding it again. A
 * failed step or a difference after the first successful decode traps, which the fuzzer records as
 * a crash.
 */
#include "store/PinStore.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace {

// NaN never equals itself, so a record holding one would fail the final comparison even after a
// faithful round trip.
bool allFinite(const std::vector<PinRecord>& records) {
    for (const PinRecord& record : records) {
        const QRectF& f = record.frame;
        for (const double value : {f.x(), f.y(), f.width(), f.height(), record.alpha}) {
            if (!std::isfinite(value))
                return false;
        }
    }
    return true;
}

} // namespace

// Whatever decode() accepts must survive encode() and a second decode() unchanged.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Wraps the fuzzer's buffer without copying it; the buffer outlives this call.
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const std::optional<std::vector<PinRecord>> decoded = PinStore::decode(bytes);
    if (!decoded || !allFinite(*decoded))
        return 0;
    const std::optional<QByteArray> encoded = PinStore::encode(*decoded);
    if (!encoded)
        __builtin_trap();
    const std::optional<std::vector<PinRecord>> again = PinStore::decode(*encoded);
    if (!again || *again != *decoded)
        __builtin_trap();
    return 0;
}
