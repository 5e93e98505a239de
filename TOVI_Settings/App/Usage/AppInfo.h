#pragma once

#include <QIcon>
#include <QString>

#include <string>

namespace tovi {

// The name and icon of an application by bundle identifier, looked up once
// per identifier for the life of the process.
class AppInfo {
public:
    struct Entry {
        QString name;
        QIcon icon;
    };

    // The first bundle with that identifier in the scanner's folders: its name
    // without ".app" and its file icon; else the identifier's last "."-piece
    // and the kit's "app.dashed".
    static const Entry& lookup(const std::string& bundleID);
};

} // namespace tovi
