#pragma once

#include <QString>
#include <QStringView>

namespace Uuid {

// A fresh random UUID as 36 upper-case characters.
QString newString();

// True for exactly the 8-4-4-4-12 hexadecimal form, either letter case, nothing around it.
bool isValidText(QStringView text);

} // namespace Uuid
