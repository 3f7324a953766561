#pragma once
// SIGTERM and SIGINT end the event loop like a confirmed exit, so that a session ended by the
// system or from a terminal still closes the instrument and its log files.
class QCoreApplication;

namespace selkora {

void quit_on_termination_signals(QCoreApplication& app);

} // namespace selkora
