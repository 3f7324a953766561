// The Meridane setup form: the definition files are one .sip archive or several .cal/.tdf files,
// listed with one immersed box each; saving writes tdf_files and immersed.
#include "app/setup/dialog_instrument_setup.h"
#include "app/setup/meridane_rules.h"
#include "setup_test_support.h"
#include "zip_archive.h"

#include <QCheckBox>
#include <QLayout>

using namespace selkora;
using namespace selkora::setup_testing;

namespace {

// Each test gets a .sip archive in its folder, made in SetUp, with calibration, telemetry,
// unrelated and hidden-prefix members.
class MeridaneSetup : public SetupFolder {
protected:
    void SetUp() override {
        SetupFolder::SetUp();
        add_form("setup_meridane.ui");
        sip_ = (folder_ / "package.sip").string();
        // Only hpl.cal, sub/HED.CAL and ylz.tdf are listed later, by base name and in archive
        // order. notes.txt and ._hpl.cal are left out, and the uppercase .CAL is still taken.
        make_zip(sip_, {{"hpl.cal", "x"},
                        {"._hpl.cal", "fork"},
                        {"notes.txt", "x"},
                        {"sub/HED.CAL", "x"},
                        {"ylz.tdf", "x"}});
    }

    // Reads the immersed list back as (label, ticked) pairs in layout order. A missing layout or a
    // non-checkbox item is skipped, which gives a shorter or empty list rather than a crash.
    static std::vector<std::pair<QString, bool>> listed(QWidget& dialog) {
        std::vector<std::pair<QString, bool>> boxes;
        QLayout* list = dialog.findChild<QLayout*>("scroll_area_layout_immersed");
        for (int i = 0; list && i < list->count(); ++i)
            if (auto* box = qobject_cast<QCheckBox*>(list->itemAt(i)->widget()))
                boxes.emplace_back(box->text(), box->isChecked());
        return boxes;
    }

    // Ticks the box at a layout position. Unlike listed, it assumes both the layout and the box
    // exist.
    static void tick(QWidget& dialog, int position) {
        QLayout* list = dialog.findChild<QLayout*>("scroll_area_layout_immersed");
        qobject_cast<QCheckBox*>(list->itemAt(position)->widget())->setChecked(true);
    }

    // Manufacturer is not typed because the form fills Meridane itself.
    void fill_identity(QWidget& dialog) {
        set_text(dialog, "le_model", "HyperOCR");
        set_text(dialog, "le_serial_number", "0042");
        set_text(dialog, "le_log_path", QString::fromStdString(folder_.string()));
    }

    // Reads the file again and returns the entry under the dialog's uuid. at() throws if nothing
    // was stored there.
    Map saved(const DialogInstrumentSetup& dialog) const {
        return stored_instruments().at(dialog.cfg_uuid().toStdString()).as_map();
    }

    // Path of the archive made in SetUp. A single .sip is saved as this exact string.
    std::string sip_;
};

using Listed = std::vector<std::pair<QString, bool>>;

} // namespace

TEST_F(MeridaneSetup, OneSipListsItsDefinitionMembersAndSavesTheFlags) {
    DialogInstrumentCreate dialog(store(), "meridane");
    fill_identity(dialog);
    // The dialog is given one .sip path as its definition files, and it lists the archive's
    // members.
    use_definition_files(dialog, {QString::fromStdString(sip_)});
    EXPECT_EQ(listed(dialog), (Listed{{"hpl.cal", false}, {"HED.CAL", false}, {"ylz.tdf", false}}));
    // Position 1 is HED.CAL, so immersed is saved as false, true, false in listing order.
    tick(dialog, 1);
    BoxAnswerer boxes;
    click(dialog, "button_save");
    EXPECT_TRUE(boxes.seen().empty());
    ASSERT_EQ(dialog.result(), QDialog::Accepted);
    const Map entry = saved(dialog);
    EXPECT_EQ(entry.at("module"), Value("meridane"));
    EXPECT_EQ(entry.at("manufacturer"), Value("Meridane"));
    // A single .sip is saved as a plain string, not as a one-item list.
    EXPECT_EQ(entry.at("tdf_files"), Value(sip_));
    EXPECT_EQ(entry.at("immersed"), Value(List{false, true, false}));
    EXPECT_EQ(entry.at("log_products"), Value(true));
}

TEST_F(MeridaneSetup, SeveralDefinitionFilesAreListedThemselves) {
    DialogInstrumentCreate dialog(store(), "meridane");
    fill_identity(dialog);
    // Several .cal or .tdf files are listed by their own base names, and the uppercase .TDF is
    // accepted.
    use_definition_files(dialog, {"/data/a.cal", "/data/b.TDF"});
    EXPECT_EQ(listed(dialog), (Listed{{"a.cal", false}, {"b.TDF", false}}));
    {
        // a .sip among several files is refused and the list stays as it was
        BoxAnswerer boxes;
        use_definition_files(dialog, {QString::fromStdString(sip_), "/data/c.cal"});
        ASSERT_EQ(boxes.seen().size(), 1u);
        EXPECT_EQ(boxes.seen()[0].text, "Accept one .sip file OR multiple .cal and .tdf files.");
    }
    // The refused choice did not replace or clear the earlier list.
    EXPECT_EQ(listed(dialog), (Listed{{"a.cal", false}, {"b.TDF", false}}));
    tick(dialog, 0);
    BoxAnswerer boxes;
    click(dialog, "button_save");
    ASSERT_EQ(dialog.result(), QDialog::Accepted);
    // Several files are saved as a list of full paths in the order given, with one immersed flag
    // each.
    EXPECT_EQ(saved(dialog).at("tdf_files"), Value(List{"/data/a.cal", "/data/b.TDF"}));
    EXPECT_EQ(saved(dialog).at("immersed"), Value(List{true, false}));
}

TEST_F(MeridaneSetup, WithoutDefinitionFilesTheSaveStops) {
    DialogInstrumentCreate dialog(store(), "meridane");
    fill_identity(dialog);
    BoxAnswerer boxes;
    click(dialog, "button_save");
    ASSERT_EQ(boxes.seen().size(), 1u);
    EXPECT_EQ(boxes.seen()[0].text, "Fill required fields.");
    // The details name the missing field and then the reason, one per line.
    EXPECT_EQ(boxes.seen()[0].details,
              "Calibration or Telemetry Definition File(s)\nEmpty .sip file.");
    EXPECT_TRUE(stored_instruments().empty());
}

TEST_F(MeridaneSetup, UpdateTicksFromTheEntryAndSavesBothKeys) {
    // This entry already has a .sip and immersed true, false, true. The update dialog must tick
    // the listed boxes from it.
    const Map entry{{"module", "meridane"},
                    {"manufacturer", "Meridane"},
                    {"model", "HyperOCR"},
                    {"serial_number", "0042"},
                    {"log_path", folder_.string()},
                    {"log_products", false},
                    {"length", 60},
                    {"tdf_files", sip_},
                    {"immersed", List{true, false, true}}};
    write_instruments({{"u-1", entry}});
    DialogInstrumentUpdate dialog(store(), "u-1");
    EXPECT_EQ(listed(dialog), (Listed{{"hpl.cal", true}, {"HED.CAL", false}, {"ylz.tdf", true}}));
    // Ticking HED.CAL makes all three flags true. log_products false from the entry must survive
    // the save.
    tick(dialog, 1);
    BoxAnswerer boxes;
    click(dialog, "button_save");
    ASSERT_EQ(dialog.result(), QDialog::Accepted);
    const Map stored = stored_instruments().at("u-1").as_map();
    EXPECT_EQ(stored.at("tdf_files"), Value(sip_));
    EXPECT_EQ(stored.at("immersed"), Value(List{true, true, true}));
    EXPECT_EQ(stored.at("log_products"), Value(false));
}

TEST_F(MeridaneSetup, UpdateRefusesDefinitionsOfTheWrongKind) {
    struct Case {
        Value tdf_files;
        QString message;
    };
    // Three mismatches: a lone .cal string where a .sip is expected, a list that contains a .sip,
    // and a number.
    const Case cases[] = {
        {"/data/a.cal", "Expect a sip file, tdf/cal not supported here."},
        {List{"/data/a.cal", sip_}, "Expect a tdf/cal file, sip file not supported here."},
        {3, "Expect list or str for tdf_files"},
    };
    for (const auto& c : cases) {
        // Each round rewrites u-1, replacing the previous case's entry.
        write_instruments({{"u-1", Map{{"module", "meridane"},
                                       {"model", "HyperOCR"},
                                       {"serial_number", "0042"},
                                       {"tdf_files", c.tdf_files},
                                       {"immersed", List{false}}}}});
        // The answerer comes before the dialog because the refusal is shown while the dialog is
        // being built.
        BoxAnswerer boxes;
        DialogInstrumentUpdate dialog(store(), "u-1");
        // The refused dialog yields Rejected from exec.
        EXPECT_EQ(dialog.exec(), QDialog::Rejected);
        ASSERT_EQ(boxes.seen().size(), 1u);
        EXPECT_EQ(boxes.seen()[0].text, c.message);
    }
}
