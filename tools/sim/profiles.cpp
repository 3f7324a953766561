#include "acs_profile.h"
#include "generic_profile.h"
#include "profile.h"

namespace selkora::sim {

const std::map<std::string, ProfileFactory>& profiles() {
    static const std::map<std::string, ProfileFactory> table = {
        {"acs", make_acs_profile},
        {"generic", make_generic_profile},
    };
    return table;
}

} // namespace selkora::sim
