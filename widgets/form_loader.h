#pragma once
// Windows, dialogs and panels take their layout from Qt Designer forms in the resources folder.
#include <QString>

#include <filesystem>

class QMainWindow;
class QWidget;

namespace selkora {

// The folder forms are read from; the program sets it at start (tests point it at the
// source tree's resources).
void set_forms_directory(const std::filesystem::path& folder);
const std::filesystem::path& forms_directory();

// Builds the controls of `file_name` (for example "main.ui") as children of `owner`, in a layout
// that fills it, and returns the form's top widget. Every control is then reachable with
// Builds a main-window form (top widget a QMainWindow) into `owner`: its central widget, its
// docks in their areas, its title and size. Throws IoError when the form cannot be read.
void load_main_window_form(QMainWindow* owner, const QString& file_name);

// owner->findChild<T*>(object name). Throws IoError when the form cannot be read.
QWidget* load_form(QWidget* owner, const QString& file_name);

// Builds a main-window form (top widget a QMainWindow) into `owner`: its central widget, its
// docks in their areas, its title and size. Throws IoError when the form cannot be read.
void load_main_window_form(QMainWindow* owner, const QString& file_name);

// owner->findChild<T*>(name), or IoError "Form control <name> is missing" when absent: a form
// that lacks a control its owner needs is an installation fault, reported at once.
template <typename T> T* form_control(QWidget* owner, const char* name);

} // namespace selkora

#include "widgets/form_loader_impl.h"
