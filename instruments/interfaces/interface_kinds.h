#pragma once
// The interface kinds an instrument entry can name: "serial", "socket", "usb-hid", "usb".
#include "instruments/interfaces/interface.h"

#include <memory>
#include <string_view>

namespace selkora {

bool is_interface_kind_name(std::string_view kind);
// True when `interface` is of the named kind or of a kind derived from it (a spying serial
// interface is a serial interface), looking through the ADU framing to the kind that carries it;
// "usb-aduhid" names the Ontrak vendor library's kind.
bool is_of_kind(const Interface& interface, std::string_view kind);
// A new, closed interface of the named kind; ValueError for an unknown name.
std::unique_ptr<Interface> make_interface(std::string_view kind);

} // namespace selkora
