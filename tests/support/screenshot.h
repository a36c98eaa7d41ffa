#pragma once

#include <QString>

class QWidget;

// Saves the window as a user sees it, after pending paints, as FOLDER/FILENAME (PNG by its
// ending) and prints the path; false, with a message, when the file cannot be written.
// Used by the demo's screenshot programs.
bool saveScreenshot(QWidget* window, const QString& folder, const QString& fileName);
