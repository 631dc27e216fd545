#include "app/qt/window_program.h"

#include <system_error>

#include "app/messages.h"
#include "app/qt/edition_pdf_setting.h"
#include "app/qt/qt_text.h"
#include "app/qt/save_folder_setting.h"
#include "app/qt/session_file.h"
#include "app/qt/site_setting.h"

namespace pagiro {

namespace {

// The program's one title for its notices.
constexpr std::string_view noticeTitle = message::badAddressTitle;

bool sameFolder(const std::filesystem::path& a, const std::filesystem::path& b) {
    std::error_code error;
    return a.lexically_normal() == b.lexically_normal() || std::filesystem::equivalent(a, b, error);
}

}  // namespace

WindowProgram::WindowProgram(QSettings& remembered, AppSettings settings)
    : remembered_(remembered), ui_(settings.site.text()) {
    replace(std::make_unique<App>(ui_, std::move(settings)));
    ui_.onOtherSite([this](const Origin& site, const std::string& address) { offerSite(site, address); });
    QObject::connect(&ui_.window(), &MainWindow::saveFolderChosen, &receiver_,
                     [this](const QString& folder) { changeSaveFolder(pathFromQString(folder)); });
    QObject::connect(&ui_.window(), &MainWindow::editionPdfChosen, &receiver_, [this](bool on) {
        app_->setEditionPdf(on);
        rememberEditionPdf(remembered_, on);
    });
}

WindowProgram::~WindowProgram() {
    // Nothing App posts from now on runs; its destructor stops fetches,
    // batches and transfers at once.
    ui_.beginClosing();
    app_.reset();
}

void WindowProgram::start() {
    ui_.showCentred();
    takeSaveFolder();
}

void WindowProgram::resumeSession(const QString& file) {
    if (app_->lockSaveFolder()) return;
    const SessionLoad load = loadSession(file);
    sessionFile_ = file;
    app_->restore(load.session);
    if (!load.notice.empty()) ui_.showNotice(load.notice, "Pagiro");
}

void WindowProgram::keepSession() {
    if (!sessionFile_.isEmpty()) saveSession(sessionFile_, app_->session());
}

void WindowProgram::replace(std::unique_ptr<App> next) {
    ui_.detach();
    app_ = std::move(next);  // an old App goes here, idle
    ui_.attach(*app_);
    ui_.window().showSite(toQString(app_->settings().site.text()));
    ui_.window().showSaveFolder(pathToQString(app_->settings().outputFolder));
    ui_.window().showEditionPdf(app_->editionPdf());
}

void WindowProgram::takeSaveFolder() {
    if (const auto refused = app_->lockSaveFolder()) refuseSaveFolder(app_->settings().outputFolder, *refused);
}

void WindowProgram::refuseSaveFolder(const std::filesystem::path& folder, const Failure& failure) {
    const std::string text = saveFolderRefused(folder, failure);
    ui_.window().showStatus(toQString(text));
    ui_.ask(text, noticeTitle, QStringLiteral("另选保存位置"), QStringLiteral("确定"),
            [this] { ui_.window().chooseSaveFolder(); });
}

bool WindowProgram::refusedWhileBusy(std::string_view change) {
    if (app_->idle()) return false;
    ui_.showNotice("还有任务没有完成：全部完成或删除后才能" + std::string(change) + "。", noticeTitle);
    return true;
}

void WindowProgram::changeSaveFolder(const std::filesystem::path& folder) {
    const AppSettings& current = app_->settings();
    if (sameFolder(folder, current.outputFolder)) {
        // Chosen again: perhaps the program that held it has ended.
        takeSaveFolder();
        return;
    }
    if (refusedWhileBusy("更换保存位置")) return;
    AppSettings settings = current;
    settings.outputFolder = folder;
    settings.editionPdf = app_->editionPdf();
    // Taken by the new App before the old one goes: a folder that cannot be
    // used changes nothing.
    auto next = std::make_unique<App>(ui_, std::move(settings));
    if (const auto refused = next->lockSaveFolder()) {
        refuseSaveFolder(folder, *refused);
        return;
    }
    rememberSaveFolder(remembered_, folder);
    const std::optional<std::string> listed = ui_.listedAddress();
    replace(std::move(next));
    ui_.window().showStatus(QStringLiteral("保存位置：") + pathToQString(folder));
    if (listed) ui_.list(*listed);
}

void WindowProgram::offerSite(const Origin& site, const std::string& address) {
    if (refusedWhileBusy("切换站点")) return;
    ui_.ask(switchSiteQuestion(site), noticeTitle, QStringLiteral("切换"), QStringLiteral("不切换"),
            [this, site, address] { switchSite(site, address); });
}

void WindowProgram::switchSite(const Origin& site, const std::string& address) {
    if (refusedWhileBusy("切换站点")) return;
    AppSettings settings = app_->settings();
    settings.site = site;
    settings.editionPdf = app_->editionPdf();
    // The old App lets go of the save folder before the new one takes it.
    ui_.detach();
    app_.reset();
    replace(std::make_unique<App>(ui_, std::move(settings)));
    rememberSite(remembered_, site);
    takeSaveFolder();
    ui_.list(address);
}

}  // namespace pagiro
