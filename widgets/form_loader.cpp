#include "widgets/form_loader.h"

#include "common/errors.h"

#include <QFile>
#include <QUiLoader>
#include <QVBoxLayout>

namespace selkora {
namespace {

std::filesystem::path& folder() {
    static std::filesystem::path forms;
    return forms;
}

} // namespace

void set_forms_directory(const std::filesystem::path& forms) { folder() = forms; }

const std::filesystem::path& forms_directory() { return folder(); }

QWidget* load_form(QWidget* owner, const QString& file_name) {
    const auto path = folder() / file_name.toStdString();
    QFile file(QString::fromStdString(path.string()));
    if (!file.open(QIODevice::ReadOnly))
        throw IoError("Unable to read form " + path.string());
    QUiLoader loader;
    QWidget* form = loader.load(&file, owner);
    if (!form)
        throw IoError("Unable to load form " + path.string() + ": " +
                      loader.errorString().toStdString());
    if (!owner->layout()) {
        auto* layout = new QVBoxLayout(owner);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(form);
    }
    return form;
}

} // namespace selkora
