/*
 * Turns command-line arguments into StartupOptions, checking every argument against all three
 * options so that later matches overwrite earlier ones. It also holds the process-wide engine
 * switch in an atomic flag that starts on.
 */
#include "startupoptions.h"

#include <atomic>

StartupOptions readStartupOptions(const QStringList &arguments)
{
    static const QString typeOption = QStringLiteral("-type=1");
    static const QString durationOption = QStringLiteral("-duration=");
    static const QString logOption = QStringLiteral("-log=");

    StartupOptions options;
    for (const QString &argument : arguments) {
        if (argument == typeOption)
            options.engineOff = true;
        if (argument.startsWith(durationOption, Qt::CaseSensitive)) {
            const QString rest = argument.mid(durationOption.size());
            // A bare "-duration=" keeps the default.
            if (!rest.isEmpty())
                options.watchdogDuration = rest.toInt(nullptr, 10); // 0 when not a base-10 int
        }
        if (argument.startsWith(logOption, Qt::CaseSensitive))
            options.engineLogPath = argument.mid(logOption.size());
    }
    return options;
}

namespace {

// Atomic, so the switch can be read and written from different threads without a data race.
std::atomic<bool> engineOn{true};

} // namespace

bool engineSwitch()
{
    return engineOn.load();
}

void setEngineSwitch(bool on)
{
    engineOn.store(on);
}
