// Reads the text in a picture file as a pin's "Copy Text" does and prints how long it took, in
// milliseconds, and how many characters came out: ocr_bench FILE
#include "ocr/PictureText.h"

#include <QCoreApplication>
#include <QImage>

#include <chrono>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: ocr_bench FILE\n");
        return 2;
    }
    const QImage picture(QString::fromLocal8Bit(argv[1]));
    if (picture.isNull()) {
        std::fprintf(stderr, "ocr_bench: cannot read %s\n", argv[1]);
        return 1;
    }
    const auto start = std::chrono::steady_clock::now();
    // The time to text is measured whole, past the deadline a pin would stop at.
    PictureText reader(std::chrono::minutes(10));
    const PictureText::Result result = reader.read(picture);
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    const auto* text = std::get_if<QString>(&result);
    if (!text) {
        std::fprintf(stderr, "ocr_bench: no text read\n");
        return 1;
    }
    std::printf("%lld %lld\n", static_cast<long long>(elapsed.count()),
                static_cast<long long>(text->size()));
    return 0;
}
