/*
 * Cuts the program's file name at its first point and recases the rest; a name that begins with a
 * point gives an empty title.
 */
#include "window/app_title.h"

#include <QFileInfo>

namespace droprate::window {

QString ApplicationTitle(const QString& programPath) {
  QString name = QFileInfo(programPath).fileName();
  name.truncate(name.indexOf(QLatin1Char('.')) < 0 ? name.size() : name.indexOf(QLatin1Char('.')));
  if (name.isEmpty()) return name;
  return name.left(1).toUpper() + name.mid(1).toLower();
}

}  // namespace droprate::window
