/*
 * Setup rules of the meridane module, whose definition files come from a file chooser rather than
 * a form field. The chosen paths live on the dialog in the "tdf_files" property: a single string
 * for one .sip archive, or a string list for .cal/.tdf files. The property is set either from a
 * saved entry when the form is filled or through the browse button. Each time it is set, the
 * immersed list is rebuilt with one check box per definition. When saving, the missing-field
 * review and save read the property and the boxes back into the entry.
 */
#include "app/setup/meridane_rules.h"

#include "app/setup/dialog_instrument_setup.h"
#include "codecs/meridane/sip_archive.h"
#include "common/errors.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QLayout>
#include <QPushButton>
#include <QSpacerItem>
#include <QVariant>

namespace selkora {
namespace {

// The chosen files live on the dialog between choosing and saving: one .sip path, or a list of
// .cal/.tdf paths.
constexpr const char* TDF_FILES_PROPERTY = "tdf_files";

// This returns null when the form has no such layout, and each hook then skips its work on the
// list.
QLayout* immersed_list(QWidget& dialog) {
    return dialog.findChild<QLayout*>(QStringLiteral("scroll_area_layout_immersed"));
}

bool is_sip(const QString& path) {
    // The match ignores case, so ".SIP" counts as an archive too.
    return path.endsWith(QStringLiteral(".sip"), Qt::CaseInsensitive);
}

// The definition members of the archive, by name, in archive order.
QStringList archive_definitions(const QString& archive) {
    QStringList names;
    // Reading the archive may throw. use_definition_files catches the error and shows a
    // notification, while fill lets it propagate.
    for (const auto& name : meridane::archive_member_names(archive.toStdString()))
        if (meridane::is_definition_member(name))
            names.append(QString::fromStdString(name));
    return names;
}

void clear_list(QLayout& list) {
    while (QLayoutItem* item = list.takeAt(0)) {
        // takeAt only detaches the item, so the check box is deleted as well. For the spacer,
        // widget() is null and deleting it does nothing.
        delete item->widget();
        delete item;
    }
}

void show_list(QLayout& list, const QStringList& names, const std::vector<bool>& flags) {
    clear_list(list);
    for (int i = 0; i < names.size(); ++i) {
        auto* box = new QCheckBox(QFileInfo(names[i]).fileName());
        // Boxes past the end of the flags start unticked. For example, three names with flags
        // {true} tick only the first box.
        box->setChecked(static_cast<std::size_t>(i) < flags.size() &&
                        flags[static_cast<std::size_t>(i)]);
        list.addWidget(box);
    }
    // The trailing spacer keeps the boxes at the top. It has no widget, so check_boxes does not
    // count it.
    list.addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
}

std::vector<QCheckBox*> check_boxes(QLayout& list) {
    std::vector<QCheckBox*> boxes;
    for (int i = 0; i < list.count(); ++i)
        if (auto* box = qobject_cast<QCheckBox*>(list.itemAt(i)->widget()))
            boxes.push_back(box);
    return boxes;
}

void choose_files(QWidget& dialog) {
    const QStringList chosen = QFileDialog::getOpenFileNames(
        &dialog, QStringLiteral("Choose calibration file"), QString(),
        QStringLiteral("Calibration File (*.cal *.CAL *.tdf *.TDF *.sip)"));
    // A cancelled chooser keeps the files chosen before.
    if (!chosen.isEmpty())
        use_definition_files(dialog, chosen);
}

void connect(QWidget& dialog) {
    auto* button = dialog.findChild<QPushButton*>(QStringLiteral("button_browse_tdf_files"));
    // Without the immersed list there is nowhere to show the choices, so the button is left
    // unconnected.
    if (immersed_list(dialog) && button)
        QObject::connect(button, &QPushButton::clicked, &dialog,
                         [&dialog] { choose_files(dialog); });
}

void fill(QWidget& dialog, Map& entry) {
    QLayout* list = immersed_list(dialog);
    const Value* files = entry.find("tdf_files");
    const Value* immersed = entry.find("immersed");
    // If the list, the files or the immersed flags are absent, the dialog is left untouched and
    // the property stays unset.
    if (!list || !files || !immersed)
        return;
    QStringList names;
    QVariant tdf_files;
    if (files->is_text()) {
        const QString archive = QString::fromStdString(files->as_text());
        if (!is_sip(archive))
            throw ValueError("Expect a sip file, tdf/cal not supported here.");
        names = archive_definitions(archive);
        // The property's type records the shape of the choice, a string for an archive or a list
        // for files, and save writes that same shape back.
        tdf_files = archive;
    } else if (files->is_list()) {
        for (const auto& path : to_text_list(*files)) {
            names.append(QString::fromStdString(path));
            if (is_sip(names.back()))
                throw ValueError("Expect a tdf/cal file, sip file not supported here.");
        }
        tdf_files = names;
    } else {
        throw ValueError("Expect list or str for tdf_files");
    }
    std::vector<bool> flags;
    // A non-list immersed value gives no flags, so every box starts unticked. A non-boolean item
    // also counts as unticked.
    if (immersed->is_list())
        for (const auto& flag : immersed->as_list())
            flags.push_back(flag.is_bool() && flag.as_bool());
    dialog.setProperty(TDF_FILES_PROPERTY, tdf_files);
    show_list(*list, names, flags);
}

void review_missing(QWidget& dialog, Map&, std::vector<MissingField>& missing) {
    const QVariant files = dialog.property(TDF_FILES_PROPERTY);
    // An unset property is an invalid QVariant whose text is empty, so a dialog where nothing was
    // chosen reports the files as missing.
    const bool none_chosen = files.type() == QVariant::StringList ? files.toStringList().isEmpty()
                                                                  : files.toString().isEmpty();
    if (none_chosen)
        missing.push_back({"tdf_files", "Calibration or Telemetry Definition File(s)"});
    // An archive without definition members leaves the list with no boxes, and this is reported as
    // its own requirement.
    if (QLayout* list = immersed_list(dialog); list && check_boxes(*list).empty())
        missing.push_back({"immersed", "Empty .sip file."});
}

void save(QWidget& dialog, Map& entry) {
    const QVariant files = dialog.property(TDF_FILES_PROPERTY);
    if (files.type() == QVariant::StringList) {
        List paths;
        for (const auto& path : files.toStringList())
            paths.emplace_back(path.toStdString());
        entry["tdf_files"] = std::move(paths);
    } else {
        entry["tdf_files"] = files.toString().toStdString();
    }
    List immersed;
    if (QLayout* list = immersed_list(dialog))
        for (const QCheckBox* box : check_boxes(*list))
            immersed.emplace_back(box->isChecked());
    entry["immersed"] = std::move(immersed);
}

} // namespace

void use_definition_files(QWidget& dialog, const QStringList& chosen) {
    QLayout* list = immersed_list(dialog);
    if (!list)
        return;
    const bool any_sip = std::any_of(chosen.begin(), chosen.end(), is_sip);
    // One .sip alone is accepted, and so are several files as long as none of them is a .sip.
    if (chosen.size() > 1 && any_sip) {
        notification(&dialog,
                     QStringLiteral("Accept one .sip file OR multiple .cal and .tdf files."));
        return;
    }
    QStringList names = chosen;
    QVariant tdf_files = chosen;
    if (any_sip) {
        try {
            names = archive_definitions(chosen.front());
        } catch (const std::exception& e) {
            notification(&dialog, QStringLiteral("Unable to read the archive."),
                         QString::fromUtf8(e.what()));
            return;
        }
        // For an archive, the property holds the archive's path while the list shows its members.
        tdf_files = chosen.front();
    }
    dialog.setProperty(TDF_FILES_PROPERTY, tdf_files);
    // A new choice resets every immersed box to unticked.
    show_list(*list, names, {});
}

ModuleRules meridane_rules() {
    ModuleRules rules;
    rules.connect = connect;
    rules.fill = fill;
    rules.review_missing = review_missing;
    rules.save = save;
    return rules;
}

} // namespace selkora
