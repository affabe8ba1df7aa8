// The cursor of every window of the program, for as long as the object
// lives; the one it replaced comes back when it goes.  Nested objects stack.
#pragma once

#include <QCursor>
#include <QGuiApplication>

class OverrideCursor {
 public:
  explicit OverrideCursor(Qt::CursorShape shape) { QGuiApplication::setOverrideCursor(QCursor(shape)); }
  ~OverrideCursor() { QGuiApplication::restoreOverrideCursor(); }
  OverrideCursor(const OverrideCursor&) = delete;
  OverrideCursor& operator=(const OverrideCursor&) = delete;
};
