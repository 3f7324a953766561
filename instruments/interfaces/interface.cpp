/*
 * The default `set_timeout` refuses with NotImplementedError naming the interface.
 */
#include "instruments/interfaces/interface.h"

#include "common/errors.h"

namespace selkora {

void Interface::set_timeout(std::optional<double>) {
    throw NotImplementedError(name() + " has no writable time-out");
}

} // namespace selkora
