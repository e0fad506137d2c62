#pragma once

#include <QApplication>

namespace quillon {

// The application object. An exception that escapes an event handler is reported to the user
// and on stderr instead of ending the application; the handler's work is lost, nothing else.
class QuillonApplication : public QApplication {
    Q_OBJECT
public:
    QuillonApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

private:
    void reportUnexpectedError(const QString& detail);
    bool m_reporting = false;
};

}  // namespace quillon
