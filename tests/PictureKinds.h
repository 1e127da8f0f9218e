#pragma once

#include <QString>

#include <array>

// Pictures of every kind people pin, 37 x 23 pixels each (odd, so rows end inside a byte):
// palettes as optimisers write them, grey with and without alpha, 16 bits a channel, RGB, RGBA
// and JPEG. tests/fixtures/pictures/make_palette.py writes the palette ones.
struct PictureKind {
    const char* name;
    const char* file;
    bool hasAlpha;
};

inline constexpr std::array<PictureKind, 10> pictureKinds{{
    {"1-bit palette", "palette1.png", false},
    {"2-bit palette", "palette2.png", false},
    {"4-bit palette", "palette4.png", false},
    {"8-bit palette", "palette8.png", false},
    {"grey", "grey.png", false},
    {"grey with alpha", "greyalpha.png", true},
    {"16-bit RGB", "rgb16.png", false},
    {"RGB", "rgb.png", false},
    {"RGBA", "rgba.png", true},
    {"JPEG", "photo.jpg", false},
}};

// The screens' scales the pictures are shown at.
inline constexpr std::array<double, 5> screenScales{1, 1.25, 1.5, 1.75, 2};

inline QString picturePath(const PictureKind& kind) {
    return QStringLiteral(TAVRIN_TEST_PICTURES_DIR "/") + QString::fromLatin1(kind.file);
}
