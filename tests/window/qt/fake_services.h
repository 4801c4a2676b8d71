/*
 * A test sets the answer fields, hands Services() to the window, drives it, and then reads what
 * the lists recorded. Each callback captures this object by pointer, so it must outlive the window
 * and stay at one address; declaring it before the form gives that order of destruction. An answer
 * is read when its callback runs, so a value changed between two presses counts from the next
 * press.
 */
#pragma once
// Window services that record what the window would show, and answer the
// folder chooser from a script, so that no modal dialog ever opens.

#include <QString>
#include <QStringList>
#include <QUrl>
#include <vector>

#include "window/qt/window_services.h"

namespace droprate::window::qt {

struct ShownError {
  QString caption;
  QString text;
};

struct FakeDesktop {
  // Grows in step with noticeDetails, so one index in both belongs to one call; warnings and
  // warningDetails pair up the same way.
  QStringList notices;
  QStringList noticeDetails;
  bool browserStarts = true;
  std::vector<ShownError> errors;
  QStringList folderPrompts;
  QStringList folderStarts;  // where the chooser opened
  QString folderAnswer;      // empty: the user cancels
  QList<QUrl> openedUrls;
  QStringList questions;
  bool answerYes = true;
  std::vector<CommandPreview> previews;
  std::vector<HistoryTable> histories;
  std::optional<std::size_t> undoBackTo;  // the row 撤销到这里 is pressed on
  QString findItem;
  FoundRows found;
  bool apply = true;
  QStringList warnings;
  QStringList warningDetails;
  QStringList encodingQuestions;
  std::optional<droptable::FileEncoding> encodingAnswer;  // none: 取消

  WindowServices Services() {
    WindowServices services;
    services.showNotice = [this](QWidget*, const QString& text, const QString& details) {
      notices << text;
      noticeDetails << details;
    };
    services.showWarning = [this](QWidget*, const QString& text, const QString& details) {
      warnings << text;
      warningDetails << details;
    };
    services.askEncoding = [this](QWidget*, const QString& question) {
      encodingQuestions << question;
      return encodingAnswer;
    };
    services.showError = [this](QWidget*, const QString& caption, const QString& text) {
      errors.push_back({caption, text});
    };
    services.ask = [this](QWidget*, const QString& question) {
      questions << question;
      return answerYes;
    };
    services.showHistory = [this](QWidget*, const HistoryTable& table) {
      histories.push_back(table);
      return undoBackTo;
    };
    // Runs one search through the window's own handler before returning, as an operator would
    // inside the open dialog. Each call overwrites found, so it holds the latest result, unlike
    // the lists that accumulate.
    services.showFind = [this](QWidget*, WindowFace::FindHandler& handler) {
      found = handler.Search(findItem.toStdString());
    };
    services.showPreview = [this](QWidget*, const CommandPreview& preview) {
      previews.push_back(preview);
      return apply;
    };
    services.chooseFolder = [this](QWidget*, const QString& prompt, const QString& start) {
      folderStarts << start;
      folderPrompts << prompt;
      return folderAnswer;
    };
    services.openUrl = [this](const QUrl& url) {
      openedUrls << url;
      return browserStarts;
    };
    return services;
  }
};

}  // namespace droprate::window::qt
