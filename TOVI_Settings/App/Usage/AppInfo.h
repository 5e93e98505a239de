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

    // The first application with that identifier the scanner finds (a bundle
    // or a desktop entry): its name and its icon; else the identifier's last
    // "."-separated component. Without an icon of its own, the kit's "app.dashed".
    static const Entry& lookup(const std::string& bundleID);
};

} // namespace tovi
