// Start-up and shut-down of the program.

#include <QApplication>

#include "app/app_state.h"
#include "app/event_dispatch.h"
#include "app/lifecycle.h"
#include "app/qt/qt_ui.h"

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);

    pagiro::QtUi ui(PAGIRO_SITE_ORIGIN);
    pagiro::AppState app(ui, PAGIRO_SITE_ORIGIN);
    app.netInit.emplace();

    ui.setEventSink([&app](pagiro::UiEvent event) { pagiro::dispatchUiEvent(app, event); });
    pagiro::dispatchUiEvent(app, pagiro::UiEvent::windowCreated);
    ui.showCentred();
    application.exec();

    ui.beginClosing();
    pagiro::onProgramExit(app);
    return 0;
}
