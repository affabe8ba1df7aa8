// The application: starts the dialog, runs it until it closes, and ends.
#pragma once

#include <QApplication>

#include "convert/conversion_request.h"

class CSonvexaApp : public QApplication {
 public:
  // `argc` and `argv` are those of main(); they must outlive the object.
  CSonvexaApp(int& argc, char** argv);
  ~CSonvexaApp() override;

  // Shows the dialog, whose conversions use `libraries`, until the user
  // closes it.  Returns false: nothing runs after the dialog, and the
  // process ends.
  bool InitInstance(const SoundLibraries& libraries);
};
