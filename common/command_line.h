#pragma once
// The command line of every Selkora program, on CLI11, so that a user who knows one program
// knows all:
// - `-h`/`--help` prints the usage, the summary, every subcommand, argument and option with
//   its default, and an example, on standard output; the program ends with status 0;
// - a wrong command line (an unknown option, named as unknown; a value that is not a number,
//   naming its option; a missing value or argument) prints the usage line and the reason on
//   standard error, "usage: ..." then "PROGRAM: REASON"; the program ends with status 2.
//
// A program with subcommands (each with its own options and help):
//
//     int main(int argc, char** argv) {
//         cli::CommandLine line("selkora-calibrate", "Corvex calibration files from a recording",
//                               "selkora-calibrate lamp --head 1001 cal.raw");
//         CLI::App& lamp = line.add_subcommand("lamp", "six calibration files of one head",
//                                              "selkora-calibrate lamp --head 1001 cal.raw");
//         int head = 0;
//         double distance = 50.0;                  // shown as "(default 50.0)"
//         std::optional<std::string> out;          // no default shown
//         std::vector<std::string> files;
//         cli::option(lamp, "--head", head, "N", "serial number of the head")->required();
//         cli::option(lamp, "--distance", distance, "CM", "lamp to plaque distance");
//         cli::option(lamp, "--out", out, "DIR", "output folder (default: beside each input)");
//         cli::arguments(lamp, "FILE", files, "recordings")->required();
//         if (const auto status = line.parse(argc, argv))
//             return *status;                      // help printed, or a wrong command line
//         if (line.chosen() == nullptr)            // no subcommand given
//             return line.usage_error("no subcommand given");
//         if (distance <= 0)                       // checks CLI11 cannot make
//             return line.usage_error("--distance must be positive");
//         ...
//     }
//
// A program whose first argument may name a subcommand, else a plain option set: declare the
// plain options on `line.app()` and the subcommands beside them; `chosen()` is nullptr when
// the plain form was used. `cli::option` and `cli::flag` take the variable they fill, whose
// value before parsing is the default the help shows; `CLI::App::add_option` works as well,
// when CLI11's own conversions and texts are wanted.
#include <CLI/App.hpp>

#include <cstdint>
#include <filesystem>
#include <limits>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

namespace selkora::cli {

// Exit statuses shared by every program.
inline constexpr int EXIT_OK = 0;
inline constexpr int EXIT_FAILED = 1; // something could not be done
inline constexpr int EXIT_USAGE = 2;  // a wrong command line

// A wrong command line found while converting a value, or by the program's own checks.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class CommandLine {
public:
    // `example` is one whole command line, beginning with the program's name.
    CommandLine(std::string program, std::string summary, std::string example);
    CommandLine(const CommandLine&) = delete;
    CommandLine& operator=(const CommandLine&) = delete;

    // The program itself: declare its options and arguments here.
    CLI::App& app() { return app_; }

    // A subcommand with its own options, help and example. `heading` names the list the
    // program's help shows its subcommands under ("Subcommands", "Profiles").
    CLI::App& add_subcommand(const std::string& name, const std::string& summary,
                             const std::string& example);
    void set_subcommand_heading(std::string heading, std::string noun);

    // Replaces the usage line that is otherwise made from the options (the text after
    // "usage: PROGRAM [SUBCOMMAND] "); a second line may follow after "\n".
    void set_usage(const CLI::App& command, std::string usage);

    // Parses the arguments (after the program's name). Returns the status to end with when the
    // help was printed (0) or the command line was wrong (2, after the usage and the reason);
    // returns nothing when the program goes on.
    std::optional<int> parse(int argc, const char* const* argv);
    std::optional<int> parse(int argc, char** argv);
    std::optional<int> parse(std::vector<std::string> arguments);

    // The subcommand given, or nullptr.
    CLI::App* chosen() const;

    // Reports a wrong command line found after parsing, about the chosen command, and returns
    // EXIT_USAGE.
    int usage_error(const std::string& reason) const;

    // The whole help of the program or of one of its subcommands, and its usage line.
    std::string help(const CLI::App* command = nullptr) const;
    std::string usage_line(const CLI::App* command = nullptr) const;

    const std::string& program() const { return program_; }

private:
    std::string reason_of(const CLI::Error& error) const;
    const CLI::App& command_or_chosen(const CLI::App* command) const;

    std::string program_;
    CLI::App app_;
    std::map<const CLI::App*, std::string> usages_;
    std::string heading_ = "Subcommands";
    std::string noun_ = "subcommand";
};

// The value name of a whole number, a number or a text in the help: "N", "X", "TEXT".
namespace detail {
std::int64_t whole_number(const std::string& option, const std::string& text);
double number(const std::string& option, const std::string& text);
std::string default_text(std::int64_t value);
std::string default_text(double value);

template <class T> struct Unwrapped {
    using type = T;
    static constexpr bool optional = false;
};
template <class T> struct Unwrapped<std::optional<T>> {
    using type = T;
    static constexpr bool optional = true;
};

template <class T> T converted(const std::string& option, const std::string& text) {
    if constexpr (std::is_same_v<T, bool>) {
        static_assert(!std::is_same_v<T, bool>, "use cli::flag");
    } else if constexpr (std::is_integral_v<T>) {
        const std::int64_t value = whole_number(option, text);
        if (value < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
            (value > 0 && static_cast<std::uint64_t>(value) >
                              static_cast<std::uint64_t>(std::numeric_limits<T>::max())))
            throw UsageError(option + " is out of range: " + text);
        return static_cast<T>(value);
    } else if constexpr (std::is_floating_point_v<T>) {
        return static_cast<T>(number(option, text));
    } else {
        return T(text);
    }
}

template <class T> std::string shown_default(const T& value) {
    if constexpr (std::is_integral_v<T>)
        return default_text(static_cast<std::int64_t>(value));
    else if constexpr (std::is_floating_point_v<T>)
        return default_text(static_cast<double>(value));
    else if constexpr (std::is_same_v<T, std::filesystem::path>)
        return value.string();
    else
        return std::string(value);
}
} // namespace detail

// An option with a value ("--name VALUE"; several names as "-n,--name"), filling `target`:
// a text, a path, a whole number or a number, or a std::optional of one of these. The help
// shows `value_name` and, unless `target` is an empty optional or an empty text, the value
// it holds now as the default. The last of repeated options wins.
template <class Target>
CLI::Option* option(CLI::App& command, const std::string& names, Target& target,
                    const std::string& value_name, const std::string& description) {
    using Kind = detail::Unwrapped<Target>;
    CLI::Option* added = command.add_option_function<std::string>(
        names,
        [&target, names](const std::string& text) {
            const std::string shown = names.substr(names.rfind(',') + 1);
            target = detail::converted<typename Kind::type>(shown, text);
        },
        description);
    added->type_name(value_name)->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    if constexpr (Kind::optional) {
        if (target)
            added->default_str(detail::shown_default(*target));
    } else {
        added->default_str(detail::shown_default(target));
    }
    return added;
}

// A repeatable option ("--cal PATH --cal PATH"): every value, in order.
CLI::Option* repeated_option(CLI::App& command, const std::string& names,
                             std::vector<std::string>& target, const std::string& value_name,
                             const std::string& description);

// A flag without a value; `target` becomes true when it is given.
CLI::Option* flag(CLI::App& command, const std::string& names, bool& target,
                  const std::string& description);

// The arguments after the options ("FILE..."), every one in order: texts or paths.
template <class T>
CLI::Option* arguments(CLI::App& command, const std::string& name, std::vector<T>& target,
                       const std::string& description) {
    return command.add_option(name, target, description)->type_name("");
}

// One argument ("INSTRUMENT").
CLI::Option* argument(CLI::App& command, const std::string& name, std::string& target,
                      const std::string& description);

} // namespace selkora::cli
