#pragma once

#include "app/core/desktopsharing.h"

#include <QObject>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace quillon {

// DesktopSharing over the freedesktop tools the desktop installs: xdg-email for the mail
// composer, xdg-mime and the desktop entries for the default picture viewer, and gsettings for
// the desktop picture of the GNOME family, Cinnamon and MATE. A tool that is missing makes its
// service missing; nothing is installed or configured by the application.
//
// The tools are looked for on the PATH of the environment given (the process's own in the
// application), which also names the desktop (XDG_CURRENT_DESKTOP) and the data folders
// (XDG_DATA_HOME, XDG_DATA_DIRS, HOME).
class XdgDesktopSharing : public QObject, public DesktopSharing {
    Q_OBJECT
public:
    explicit XdgDesktopSharing(
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment(),
        QObject* parent = nullptr);
    // A tool still running is stopped; what it started (the mail program) goes on.
    ~XdgDesktopSharing() override;

    bool canComposeEmail() const override;
    void composeEmail(const QString& attachment, const QString& body,
                      std::function<void(Status)> done) override;
    bool canSetDesktopPicture() const override;
    void setDesktopPicture(const QString& picture, std::function<void(Status)> done) override;
    QString defaultPictureViewerName() const override;

    // Where the desktop pictures are kept: "backgrounds" in the user's data folder. Each new one
    // replaces the one before.
    QString desktopPictureFolder() const;

    // How long a question to the desktop may take before it counts as no answer.
    static constexpr int kQueryMilliseconds = 5000;

private:
    // How the running desktop stores its picture: a settings schema, its keys, and whether
    // they hold a file address or a path.
    struct DesktopPictureSetting {
        QString schema;
        QStringList keys;
        bool holdsUri = true;
    };
    const std::optional<DesktopPictureSetting>& desktopPictureSetting() const;
    QString findTool(const QString& name) const;
    // Runs the tool and waits for it; its standard output when it ends with status 0.
    std::optional<QString> query(const QString& tool, const QStringList& arguments) const;
    // Runs the tool without waiting; done hears its exit status, or -1 when it could not start
    // or crashed.
    void run(const QString& tool, const QStringList& arguments, std::function<void(int)> done);
    // Sets the keys one after the other; done hears how many were set.
    void setDesktopPictureKeys(QStringList keys, QString value, int keysSet,
                               std::function<void(Status, int keysSet)> done);

    QProcessEnvironment m_environment;
    // The desktop does not change while the application runs: asked once.
    mutable std::optional<std::optional<DesktopPictureSetting>> m_desktopPicture;
};

}  // namespace quillon
