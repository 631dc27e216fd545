#include "app/qt/site_setting.h"

#include <QCommandLineParser>

#include "app/qt/qt_text.h"

namespace pagiro {

namespace {

const QString siteKey = QStringLiteral("site");

// The window's options, alike for the early look and the real reading; the
// help in Chinese or in English, Qt's own lines as its translation has them.
struct Options {
    explicit Options(bool chinese = true)
        : version{QStringLiteral("version"),
                  chinese ? QStringLiteral("显示版本后退出。") : QStringLiteral("Displays the version and exits.")},
          site{QStringLiteral("site"),
               chinese ? QStringLiteral("站点（协议、主机和端口），例如 http://127.0.0.1:8377；下次启动时沿用。")
                       : QStringLiteral("The site (scheme, host and port), such as http://127.0.0.1:8377; kept for "
                                        "the next start."),
               QStringLiteral("URL")} {
        parser.setApplicationDescription(QStringLiteral("Pagiro批量下载"));
        parser.addOption(version);
        parser.addOption(site);
    }
    QCommandLineParser parser;
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version;
    const QCommandLineOption site;
};

}  // namespace

std::optional<std::string> helpOrVersion(const QStringList& arguments, std::string_view version, bool chinese) {
    Options options(chinese);
    // An unknown option may be Qt's own (-platform, -style): the window's
    // application reads those; only a help or a version ends things here.
    options.parser.parse(arguments);
    if (options.parser.isSet(options.help) || options.parser.isSet(QStringLiteral("help-all"))) {
        // Without an application Qt cannot name the program in the usage line.
        const QString program = arguments.isEmpty() ? QStringLiteral("pagiro") : arguments.first();
        return toUtf8(options.parser.helpText().replace(QStringLiteral("<executable_name>"), program));
    }
    if (options.parser.isSet(options.version)) return "pagiro " + std::string(version);
    return std::nullopt;
}

SiteChoice chooseSite(const QStringList& arguments, QSettings& remembered, const std::string& buildDefault) {
    Options options;
    QCommandLineParser& parser = options.parser;
    const QCommandLineOption& siteOption = options.site;

    SiteChoice choice;
    if (!parser.parse(arguments)) {
        choice.message = toUtf8(parser.errorText());
        return choice;
    }
    if (parser.isSet(siteOption)) {
        const std::string given = toUtf8(parser.value(siteOption));
        choice.site = parseOrigin(given);
        if (!choice.site) {
            choice.message = "--site: not an http or https address: " + given;
            return choice;
        }
        rememberSite(remembered, *choice.site);
        return choice;
    }
    // A remembered site that no longer parses is passed over, not an error:
    // the user did not type it this time.
    if (const QVariant stored = remembered.value(siteKey); stored.isValid()) {
        if ((choice.site = parseOrigin(toUtf8(stored.toString())))) return choice;
    }
    choice.site = parseOrigin(buildDefault);
    if (!choice.site) choice.message = "the build's default site is not an http or https address: " + buildDefault;
    return choice;
}

void rememberSite(QSettings& remembered, const Origin& site) { remembered.setValue(siteKey, toQString(site.text())); }

std::string switchSiteQuestion(const Origin& site) { return "切换到 " + site.text() + "？"; }

}  // namespace pagiro
