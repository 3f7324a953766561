#pragma once
// A spying interface mirrors every chunk read from the instrument, and every chunk written to it,
// to the GUI (the serial monitor). Spy<Kind> derives from Kind, so code that looks for a Kind
// (dynamic_cast<SerialInterface*>) accepts a spy of it too.
#include "instruments/interfaces/interface.h"
#include "instruments/signals.h"

#include <QByteArray>

#include <atomic>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace selkora {

// What every spy offers whatever its kind; found with dynamic_cast<Spying*>.
class Spying {
public:
    virtual ~Spying() = default;
    virtual InterfaceSignals& interface_signals() const = 0;
    // Off while the bytes should not reach the monitor (a file download, for example).
    std::atomic<bool> spy_enabled{true};
};

namespace spy_detail {

inline QByteArray to_qbytes(std::string_view bytes) {
    return QByteArray(bytes.data(), static_cast<int>(bytes.size()));
}

template <class Kind> class SpyCore : public Kind, public Spying {
public:
    // `echo` false keeps written bytes off the monitor, which then shows only the instrument.
    template <class... KindArgs>
    explicit SpyCore(InterfaceSignals& spy_signals, bool echo = true, KindArgs&&... kind_args)
        : Kind(std::forward<KindArgs>(kind_args)...), signals_(spy_signals), echo_(echo) {}

    InterfaceSignals& interface_signals() const override { return signals_; }

    std::string read(std::optional<std::size_t> size = std::nullopt) override {
        return mirrored(Kind::read(size));
    }

    std::size_t write(std::string_view data) override {
        if (spy_enabled && echo_)
            emit signals_.write(to_qbytes(data));
        return Kind::write(data);
    }

protected:
    std::string mirrored(std::string data) {
        if (spy_enabled && !data.empty())
            emit signals_.read(to_qbytes(data));
        return data;
    }

private:
    InterfaceSignals& signals_;
    const bool echo_;
};

template <class Kind>
concept ReadsUntil = requires(Kind& kind) {
    kind.read_until(std::string_view(), std::optional<std::size_t>());
};

// Kinds that also read up to a delimiter mirror those reads as well.
template <class Kind> class SpyUntil : public SpyCore<Kind> {
public:
    using SpyCore<Kind>::SpyCore;

    std::string read_until(std::string_view expected = "\n",
                           std::optional<std::size_t> size = std::nullopt) override {
        return this->mirrored(Kind::read_until(expected, size));
    }
};

template <class Kind>
using SpyBase = std::conditional_t<ReadsUntil<Kind>, SpyUntil<Kind>, SpyCore<Kind>>;

} // namespace spy_detail

// Constructed with the signal set, `echo` (default true) and then Kind's own arguments.
template <class Kind> class Spy : public spy_detail::SpyBase<Kind> {
public:
    using spy_detail::SpyBase<Kind>::SpyBase;
};

} // namespace selkora
