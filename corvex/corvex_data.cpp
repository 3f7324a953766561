/*
 * Maps head names to the three tables of a CorvexData and lists the heads that hold data. Every
 * lookup by name goes through the const operator[], so all callers share one name check and the
 * same ValueError. lu, items, keys and values all skip empty tables and keep HEAD_KEYS order, so a
 * container holding only mast data lists just "crn". empty() is stricter than operator bool: it
 * also needs every meta value to be missing.
 */
#include "corvex/corvex_data.h"

#include "common/errors.h"

namespace corvex {

std::string head_group_name(std::string_view head) {
    if (head == "prt")
        return "portside";
    if (head == "stb")
        return "starboard";
    if (head == "crn")
        return "crowsnest";
    throw selkora::ValueError("Invalid item.");
}

CorvexData::CorvexData(Reference reference) {
    ref = std::move(reference);
}

FrameTable& CorvexData::operator[](std::string_view head) {
    // The object is reached through a non-const this, so removing const from the const overload's
    // result gives back a table the caller may modify; the name check lives in one place only.
    return const_cast<FrameTable&>(std::as_const(*this)[head]);
}

const FrameTable& CorvexData::operator[](std::string_view head) const {
    if (head == "prt")
        return prt;
    if (head == "stb")
        return stb;
    if (head == "crn")
        return crn;
    throw selkora::ValueError("Invalid item.");
}

std::vector<std::pair<std::string, const FrameTable*>> CorvexData::lu() const {
    std::vector<std::pair<std::string, const FrameTable*>> heads;
    for (const char* head : {"prt", "stb"})
        if (!(*this)[head].empty())
            heads.emplace_back(head, &(*this)[head]);
    return heads;
}

void CorvexData::set_lu(FrameTable port, FrameTable starboard) {
    // Both Lu tables are replaced together by moving the arguments in; crn is left untouched.
    prt = std::move(port);
    stb = std::move(starboard);
}

std::vector<std::pair<std::string, const FrameTable*>> CorvexData::items() const {
    std::vector<std::pair<std::string, const FrameTable*>> heads;
    for (const char* head : HEAD_KEYS)
        if (!(*this)[head].empty())
            heads.emplace_back(head, &(*this)[head]);
    return heads;
}

std::vector<std::string> CorvexData::keys() const {
    std::vector<std::string> out;
    for (const auto& item : items())
        out.push_back(item.first);
    return out;
}

std::vector<const FrameTable*> CorvexData::values() const {
    std::vector<const FrameTable*> out;
    for (const auto& item : items())
        out.push_back(item.second);
    return out;
}

CorvexData::operator bool() const {
    return !prt.empty() || !stb.empty() || !crn.empty();
}

bool CorvexData::empty() const {
    // Any head with rows is enough to make the container non-empty, so meta is scanned only when
    // all three tables are empty.
    if (static_cast<bool>(*this))
        return false;
    // A container with empty heads but at least one present meta value is not empty, so write_csv
    // still writes its metadata file.
    for (const auto& [key, value] : meta)
        if (!is_missing(value))
            return false;
    return true;
}

} // namespace corvex
