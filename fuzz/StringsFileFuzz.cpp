/*
 * Feeds arbitrary bytes to the string dictionary reader and drops the result, so only crashes and
 * sanitizer reports count.
 */
#include "base/PropertyList.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    PropertyList::readStringDictionary(bytes);
    return 0;
}
