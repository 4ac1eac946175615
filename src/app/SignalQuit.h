#pragma once

class QCoreApplication;

namespace mimora {

// Makes SIGTERM, SIGINT and SIGHUP end the event loop normally, so the application
// quits cleanly when its session or service manager stops it.
void quitOnTerminationSignals(QCoreApplication& app);

} // namespace mimora
