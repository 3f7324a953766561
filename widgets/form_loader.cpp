/*
 * Loads Qt Designer forms from one configurable folder and grafts them into their owners. Panels
 * and dialogs get the form as a child in a layout with no margins. Main windows take over the
 * form's central widget, docks, title and size.
 */
#include "widgets/form_loader.h"

#include "common/errors.h"

#include <QDockWidget>
#include <QFile>
#include <QMainWindow>
#include <QUiLoader>
#include <QVBoxLayout>

namespace selkora {
namespace {

std::filesystem::path& folder() {
    // Empty until set_forms_directory is called; until then a form name is opened relative to the
    // working directory.
    static std::filesystem::path forms;
    return forms;
}

} // namespace

void set_forms_directory(const std::filesystem::path& forms) {
    folder() = forms;
}

const std::filesystem::path& forms_directory() {
    return folder();
}

namespace {

QWidget* build_form(QWidget* owner, const QString& file_name) {
    const auto path = folder() / file_name.toStdString();
    QFile file(QString::fromStdString(path.string()));
    if (!file.open(QIODevice::ReadOnly))
        throw IoError("Unable to read form " + path.string());
    QUiLoader loader;
    QWidget* form = loader.load(&file, owner);
    if (!form)
        throw IoError("Unable to load form " + path.string() + ": " +
                      loader.errorString().toStdString());
    return form;
}

} // namespace

QWidget* load_form(QWidget* owner, const QString& file_name) {
    QWidget* form = build_form(owner, file_name);
    // An owner that already has a layout keeps it, and the form is then parented to the owner but
    // not placed in that layout.
    if (!owner->layout()) {
        auto* layout = new QVBoxLayout(owner);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(form);
    }
    return form;
}

void load_main_window_form(QMainWindow* owner, const QString& file_name) {
    auto* form = qobject_cast<QMainWindow*>(build_form(nullptr, file_name));
    if (!form)
        throw IoError("Form " + file_name.toStdString() + " is not a main window");
    // The central widget and the docks are moved to owner before the temporary form is deleted
    // below, so deleting it frees only what is left in it.
    owner->setCentralWidget(form->takeCentralWidget());
    for (QDockWidget* dock :
         form->findChildren<QDockWidget*>(QString(), Qt::FindDirectChildrenOnly))
        owner->addDockWidget(form->dockWidgetArea(dock), dock);
    owner->setWindowTitle(form->windowTitle());
    owner->resize(form->size());
    delete form;
}

} // namespace selkora
