/*
 * Fills a set of callbacks with Qt's own dialogs and URL opener; the lambdas capture nothing, so
 * the returned struct can be copied and kept freely.
 */
#include "window/window_services.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>

namespace droprate::window {

WindowServices WindowServices::Desktop() {
  WindowServices services;
  services.showNotice = [](QWidget* owner, const QString& text) {
    QMessageBox box(QMessageBox::Information, QStringLiteral("提示"), text, QMessageBox::Ok, owner);
    // Runs its own event loop until the box is closed, so the box can live on the stack.
    box.exec();
  };
  services.showError = [](QWidget* owner, const QString& caption, const QString& text) {
    QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::Ok, owner);
    box.exec();
  };
  services.chooseFolder = [](QWidget* owner, const QString& prompt) {
    return QFileDialog::getExistingDirectory(owner, prompt, QString(), QFileDialog::ShowDirsOnly);
  };
  // The desktop picks the program by the URL's scheme: https opens a browser, mailto a mail
  // program.
  services.openUrl = [](const QUrl& url) { QDesktopServices::openUrl(url); };
  return services;
}

}  // namespace droprate::window
