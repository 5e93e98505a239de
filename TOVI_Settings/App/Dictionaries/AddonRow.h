#pragma once

#include "TOVICore/Packages/DictionaryPackage.h"

#include <QWidget>

class QPushButton;

namespace tovi {

class SettingsModel;
class Spinner;
class ThemeLabel;

// One optional package of the registry: a stand-alone dictionary or a sentence
// language model, with its state and the buttons to install, update (models
// only) and uninstall it. Named after the package id; refresh() reads the
// installed record and the package's activity afresh.
class AddonRow : public QWidget {
public:
    AddonRow(SettingsModel& model, DictionaryPackage package, QWidget* parent = nullptr);

    const DictionaryPackage& package() const { return package_; }
    void refresh();

    QPushButton* installButton() const { return install_; }
    QPushButton* updateButton() const { return update_; }
    QPushButton* uninstallButton() const { return uninstall_; }
    Spinner* spinner() const { return spinner_; }
    // The details line of a model ("已安装" last once installed); nullptr for a dictionary.
    QWidget* details() const { return details_; }
    QWidget* installedMark() const { return installedMark_; }

private:
    SettingsModel& model_;
    DictionaryPackage package_;
    QWidget* details_ = nullptr;
    QWidget* installedMark_ = nullptr;
    Spinner* spinner_;
    QPushButton* install_;
    QPushButton* update_;
    QPushButton* uninstall_;
};

} // namespace tovi
