#pragma once

#include <QString>

namespace droprate::window {

// The application's title, made from the program file's name: without its
// folder and everything from its first point, the first letter in upper case
// and the rest in lower case ("droprate" gives "Droprate").
QString ApplicationTitle(const QString& programPath);

}  // namespace droprate::window
