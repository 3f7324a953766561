// The Corvex setup form: whole serial numbers for both heads, and a pixel registration or text
// frame definition for each head that names one.
#include "app/setup/dialog_instrument_setup.h"
#include "setup_test_support.h"

#include <fstream>

using namespace selkora;
using namespace selkora::setup_testing;

namespace {

// Each test adds the Corvex setup form to a fresh folder before opening the dialog.
class CorvexSetup : public SetupFolder {
protected:
    void SetUp() override {
        SetupFolder::SetUp();
        add_form("setup_corvex.ui");
    }

    // Writes a file into the test folder and returns its path for a form field.
    std::string write(const std::string& name, const std::string& text) {
        const auto path = folder_ / name;
        std::ofstream(path) << text;
        return path.string();
    }

    // Fills the required fields; returns the boxes the save showed.
    std::vector<SeenBox> save(DialogInstrumentCreate& dialog, const QString& prt_sn,
                              const QString& px_reg_prt = {}) {
        // Model, serial number and log path are always filled. Only the port serial number and the
        // port registration vary between calls.
        set_text(dialog, "le_model", "CVX");
        set_text(dialog, "le_serial_number", "12");
        set_text(dialog, "le_log_path", QString::fromStdString(folder_.string()));
        set_text(dialog, "le_prt_kvs_sn", prt_sn);
        set_text(dialog, "le_optional_px_reg_path_prt", px_reg_prt);
        BoxAnswerer boxes;
        click(dialog, "button_save");
        return boxes.seen();
    }
};

} // namespace

TEST_F(CorvexSetup, StoresWholeSerialNumbersAndEmptyRegistrations) {
    DialogInstrumentCreate dialog(store(), "corvex");
    // The spaces around 1001 are accepted, and the number is stored as an integer. The starboard
    // field is never typed here, yet the entry is expected to hold 1002.
    EXPECT_TRUE(save(dialog, " 1001 ").empty());
    ASSERT_EQ(dialog.result(), QDialog::Accepted);
    const Map stored = stored_instruments();
    const Map& entry = stored.at(dialog.cfg_uuid().toStdString()).as_map();
    EXPECT_EQ(entry.at("module"), Value("corvex"));
    EXPECT_EQ(entry.at("prt_kvs_sn"), Value(1001));
    EXPECT_EQ(entry.at("sbd_kvs_sn"), Value(1002));
    EXPECT_EQ(entry.at("px_reg_path_prt"), Value(""));
    EXPECT_EQ(entry.at("px_reg_path_sbd"), Value(""));
    EXPECT_EQ(entry.at("interface"), Value("serial"));
}

TEST_F(CorvexSetup, RefusesWhatTheDriverCouldNotRead) {
    // A .cgs file with C0 to C3 is accepted. The same file with only C0 and C1 is refused, and the
    // message names the file.
    const std::string cgs = write("reg.cgs", "C0 300\nC1 0.3\nC2 0\nC3 0\n");
    const std::string incomplete = write("bad.cgs", "C0 300\nC1 0.3\n");
    const std::string text_frames = std::string(SELKORA_FIXTURES) + "/meridane/ylz.tdf";
    const std::string fixed_frames = std::string(SELKORA_FIXTURES) + "/meridane/hed.cal";
    const std::string other = write("reg.txt", "C0 300\n");
    struct Case {
        QString prt_sn;
        std::string registration, text, details;
    };
    const std::vector<Case> cases = {
        {"1001", cgs, "", ""},
        {"1001", text_frames, "", ""},
        {"10.5", "", "Port side serial number must be an integer.", ""},
        {"1001", incomplete, "Error in Corvex configuration.",
         "Missing coefficients in " + incomplete + " file."},
        {"1001", fixed_frames, "Error in Corvex configuration.",
         "Selkora only supports MRDY*Z files for corvex."},
        {"1001", other, "Error in Corvex configuration.",
         "Invalid file extension, only support .cal, .tdfand .cgs."},
    };
    // Each case uses a fresh dialog, so a refused save leaves nothing behind for the next case.
    for (const Case& c : cases) {
        DialogInstrumentCreate dialog(store(), "corvex");
        const auto boxes = save(dialog, c.prt_sn, QString::fromStdString(c.registration));
        // Cases with no expected text must save without any box.
        if (c.text.empty()) {
            EXPECT_TRUE(boxes.empty()) << c.registration;
            EXPECT_EQ(dialog.result(), QDialog::Accepted) << c.registration;
            continue;
        }
        // Each refused case shows exactly one box, whose text and details must match the case.
        ASSERT_EQ(boxes.size(), 1u) << c.registration;
        EXPECT_EQ(boxes[0].text.toStdString(), c.text);
        EXPECT_EQ(boxes[0].details.toStdString(), c.details);
    }
    // The port number is valid here, so the only complaint left is the starboard value "SBD".
    DialogInstrumentCreate dialog(store(), "corvex");
    set_text(dialog, "le_sbd_kvs_sn", "SBD");
    const auto boxes = save(dialog, "1001");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Starboard serial number must be an integer.");
}
