/*
 * Parses pagiro-get's arguments into a CommandLineReading. readCommandLine walks the arguments
 * once, setting flags and valued options, collecting positional words, and returning at the first
 * bad option. After that, help or version return as they are; archive-type commands go through
 * readArchiveCommand; otherwise the first positional word is the viewer address and the rest are
 * sections. usage builds the full help in Chinese or English with the default site filled in;
 * shortUsage gives only the usage lines.
 */
#include "app/console/command_line.h"

namespace pagiro {
namespace {

constexpr std::string_view usageLine =
    "用法：pagiro-get [--site URL] [--out DIR] [--quiet] [--no-edition-pdf] [--no-text] [--list] VIEWER_URL [SECTION ... | --all]\n"
    "      pagiro-get [--out DIR] --archive\n"
    "      pagiro-get [--out DIR] [--limit N] [--offset N] --search WORDS...\n"
    "      pagiro-get [--out DIR] --reindex | --check\n";

// "--name=value" or "--name value": the value, or nothing when it is missing.
std::optional<std::string> optionValue(const std::vector<std::string>& args, std::size_t& i, std::string_view name) {
    // "--limit=5" yields "5" and leaves i alone. "--limit 5" advances i past the value. A trailing
    // "--limit" yields nothing. "--out=" yields an empty string.
    const std::string_view arg = args[i];
    if (arg.size() > name.size() && arg.starts_with(name) && arg[name.size()] == '=') {
        return std::string(arg.substr(name.size() + 1));
    }
    if (i + 1 >= args.size()) return std::nullopt;
    // The next argument is taken as the value whatever it looks like, even when it starts with a
    // dash.
    return args[++i];
}

bool isOption(std::string_view arg, std::string_view name) {
    // Matches the bare name or name=value only, so "--limitx" falls through to the unknown-option
    // error.
    return arg == name || (arg.starts_with(name) && arg.size() > name.size() && arg[name.size()] == '=');
}

// A count of hits: digits only, at most a million.
std::optional<std::size_t> countOf(std::string_view text) {
    // Seven digits at most keeps the loop from overflowing before the million check. "1000000"
    // passes, "1000001" fails, "0000005" gives 5, and the eight-character "01000000" fails.
    if (text.empty() || text.size() > 7) return std::nullopt;
    std::size_t count = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        count = count * 10 + static_cast<std::size_t>(c - '0');
    }
    if (count > 1'000'000) return std::nullopt;
    return count;
}

// --archive, --search, --reindex and --check read the save folder only: no
// site, no sections.
CommandLineReading readArchiveCommand(CommandLineReading reading, const std::vector<std::string>& positional,
                                      bool paged) {
    CommandLine& command = reading.command;
    // The checks run in order and only the first matching error is reported.
    if (paged && !command.search) {
        reading.error = "--limit 和 --offset 只用于 --search";
    } else if (command.search && command.limit == 0) {
        reading.error = "--limit 至少是 1";
    } else if (!command.archive && !command.search && !positional.empty()) {
        // Reached only for --reindex or --check, because --archive and --search were ruled out
        // just before.
        reading.error = std::string(command.reindex ? "--reindex" : "--check") + " 不需要网址或版面：" + positional.front();
    } else if (command.archive && command.search) {
        reading.error = "--archive 和 --search 不能同时使用";
    } else if (command.list || command.all || command.site) {
        reading.error = std::string(command.archive  ? "--archive"
                                    : command.search ? "--search"
                                    : command.reindex ? "--reindex"
                                                      : "--check") +
                        " 只读保存位置，不能同时用 --list、--all 或 --site";
    } else if (command.archive && !positional.empty()) {
        reading.error = "--archive 不需要网址或版面：" + positional.front();
    } else if (command.search) {
        // The words after --search's own belong to it: --search 春耕 农业.
        for (const std::string& word : positional) *command.search += " " + word;
    }
    return reading;
}

}  // namespace

CommandLineReading readCommandLine(const std::vector<std::string>& args) {
    CommandLineReading reading;
    CommandLine& command = reading.command;
    std::vector<std::string> positional;
    bool optionsEnded = false;
    bool paged = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        // A word is positional when it comes after "--", does not start with a dash, or is a lone
        // "-".
        if (optionsEnded || !arg.starts_with("-") || arg == "-") {
            positional.push_back(args[i]);
        } else if (arg == "--") {
            optionsEnded = true;
        } else if (arg == "--help" || arg == "-h") {
            command.help = true;
        } else if (arg == "--version") {
            command.version = true;
        } else if (arg == "--list") {
            command.list = true;
        } else if (arg == "--all") {
            command.all = true;
        } else if (arg == "--no-edition-pdf") {
            command.noEditionPdf = true;
        } else if (arg == "--no-text") {
            command.noText = true;
        } else if (arg == "--quiet" || arg == "-q") {
            command.quiet = true;
        } else if (arg == "--archive") {
            command.archive = true;
        } else if (arg == "--reindex") {
            command.reindex = true;
        } else if (arg == "--check") {
            command.check = true;
        } else if (isOption(arg, "--limit") || isOption(arg, "--offset")) {
            // The option name is the part before any '=', or the whole argument when the value
            // comes separately.
            const std::string_view name = arg.substr(0, arg.find('='));
            const std::optional<std::string> value = optionValue(args, i, name);
            const std::optional<std::size_t> count = value ? countOf(*value) : std::nullopt;
            if (!count) {
                // The message tells apart a value that is missing from one that is not a count.
                reading.error = std::string(name) + (value ? " 须是 0 到 1000000 的整数：" + *value : " 缺少值");
                return reading;
            }
            (name == "--limit" ? command.limit : command.offset) = *count;
            paged = true;
        } else if (isOption(arg, "--site") || isOption(arg, "--out") || isOption(arg, "--search")) {
            const std::string_view name = arg.substr(0, arg.find('='));
            const std::optional<std::string> value = optionValue(args, i, name);
            if (!value) {
                reading.error = std::string(name) + " 缺少值";
                return reading;
            }
            (name == "--site" ? command.site : name == "--out" ? command.outputFolder : command.search) = *value;
        } else {
            reading.error = "未知选项：" + std::string(arg);
            return reading;
        }
    }
    // Help and version skip every combination check; unknown options have already failed inside
    // the loop.
    if (command.help || command.version) return reading;
    // --limit or --offset alone also goes this way, where it is refused as meant only for
    // --search.
    if (command.archive || command.search || command.reindex || command.check || paged) {
        return readArchiveCommand(reading, positional, paged);
    }

    if (positional.empty()) {
        reading.error = "缺少版面浏览页的网址";
        return reading;
    }
    command.viewerAddress = positional.front();
    command.sections.assign(positional.begin() + 1, positional.end());
    // Exactly one of --list, --all or named sections must be given, and each pair of them is
    // refused.
    if (command.list && (command.all || !command.sections.empty())) {
        reading.error = "--list 只列出版面，不能同时指定版面或 --all";
    } else if (command.all && !command.sections.empty()) {
        reading.error = "指定了版面就不能再用 --all";
    } else if (!command.list && !command.all && command.sections.empty()) {
        reading.error = "请指定要下载的版面，或用 --all 下载全部版面";
    }
    return reading;
}

std::string shortUsage() { return std::string(usageLine) + "详见 pagiro-get --help\n"; }

namespace {

// The help under any locale but a Chinese one: the same text, in English.
constexpr std::string_view englishUsage =
    "Usage: pagiro-get [--site URL] [--out DIR] [--quiet] [--no-edition-pdf] [--no-text] [--list] VIEWER_URL [SECTION ... | --all]\n"
    "       pagiro-get [--out DIR] --archive\n"
    "       pagiro-get [--out DIR] [--limit N] [--offset N] --search WORDS...\n"
    "       pagiro-get [--out DIR] --reindex | --check\n"
    "\n"
    "Saves the pages of one edition of an electronic newspaper: every page as 42 tiles (7 columns x 6 rows),\n"
    "the page image stitched from them, and one PDF per section; with every section, one PDF of the whole\n"
    "edition too (DIR/paper_date.pdf, such as tsn_20261212.pdf): all pages in order, one bookmark per section\n"
    "with one per page under it, the printed page codes (A001, A002 ... B001) as page labels.\n"
    "\n"
    "  VIEWER_URL    the edition's viewer address (http or https), such as\n"
    "                SITE/cgi-bin/view.cgi?pub=tsn\n"
    "  SECTION       a section to download: its name or code, exactly as --list prints it; several may be given\n"
    "  --all         download every section, in order\n"
    "  --list        only list the sections (number, code, name, pages), download nothing\n"
    "  --site URL    the site (scheme, host and port); taken from VIEWER_URL when not given, and VIEWER_URL\n"
    "                must be on it when given\n"
    "  --out DIR     save in this folder (default: the current one): DIR/section/page/row-column.png,\n"
    "                DIR/section/page.png, DIR/section.pdf\n"
    "  --quiet, -q   print only the files that failed; nothing when all succeeded\n"
    "  --no-edition-pdf  no PDF of the whole edition when every section is downloaded\n"
    "  --no-text     do not recognise the pages' text (by default: a .txt beside each page and a text layer\n"
    "                in the PDFs that can be selected and searched; needs tesseract-ocr-chi-sim, takes a few\n"
    "                seconds of CPU a page, after the download, at the lowest priority)\n"
    "  --archive     list the papers saved in the save folder: one edition a line, newest first, with the\n"
    "                pages and PDFs missing\n"
    "  --search WORDS...\n"
    "                search the recognised text of the saved pages, one hit a line (date, paper, section,\n"
    "                page and context), newest first; with several words each must occur. The first search\n"
    "                builds the full-text index DIR/.pagiro-index.sqlite\n"
    "  --limit N, --offset N\n"
    "                with --search: show N hits (default 200), after skipping the first N\n"
    "  --reindex     build the full-text index again from the saved pages' texts\n"
    "  --check       check the whole full-text index; a damaged one is set aside and built again\n"
    "  --help        show this help\n"
    "  --version     show the version\n"
    "\n"
    "Files already on disk are not downloaded again; after an interruption (Ctrl-C) the next run goes on\n"
    "where it stopped and first says how many files are still missing. When standard error is a terminal,\n"
    "one live line shows the section and page being downloaded, the files done and their percentage, the\n"
    "files failed, the bytes received, the speed and the time left; a file or a pipe gets the lines only.\n"
    "The site is always reached directly: http_proxy, https_proxy, no_proxy and ALL_PROXY have no effect.\n"
    "\n"
    "Exit codes:\n"
    "  0    every file asked for is on disk (also after --list, --help, --version)\n"
    "  1    some files were not saved or some pages' text could not be read (each is named at the end, with its\n"
    "       cause); --search found nothing;\n"
    "       the Chinese language data for recognition is missing (install it, or give --no-text)\n"
    "  2    the command line, an address, the site or a section name is wrong\n"
    "  3    the site cannot be reached, or the edition's sections cannot be listed\n"
    "  4    the save folder cannot be written, is used by another Pagiro, or the disk is full; the\n"
    "       full-text index cannot be opened\n"
    "  130  interrupted by SIGINT (Ctrl-C); 143 by SIGTERM\n";

}  // namespace

std::string usage(std::string_view defaultSite, bool chinese) {
    std::string text = !chinese ? std::string(englishUsage) :
        std::string(usageLine) +
        "\n"
        "保存一期电子报的版面：每页 42 个图块（7 列 × 6 行），拼成的整页图片，每个版面一个 PDF；\n"
        "下载全部版面时再加一个整期 PDF（DIR/刊名_日期.pdf，如 tsn_20261212.pdf）：按版面顺序的全部页面，\n"
        "书签每个版面一项、其下每页一项，页码标签是版面页码（A001、A002 … B001）。\n"
        "\n"
        "  VIEWER_URL    这一期的版面浏览页网址（http 或 https），例如\n"
        "                SITE/cgi-bin/view.cgi?pub=tsn\n"
        "  SECTION       要下载的版面：名称或代码（与 --list 列出的完全相同），可写多个\n"
        "  --all         按顺序下载全部版面\n"
        "  --list        只列出版面（序号、代码、名称、页码范围），不下载\n"
        "  --site URL    站点（协议、主机和端口）；不写时取自 VIEWER_URL，写了则 VIEWER_URL 须在这个站点上\n"
        "  --out DIR     保存到这个文件夹，默认当前文件夹：DIR/版面/页/行-列.png、DIR/版面/页.png、DIR/版面.pdf\n"
        "  --quiet, -q   只输出失败的文件；全部成功时什么也不输出\n"
        "  --no-edition-pdf  下载全部版面时不生成整期 PDF\n"
        "  --no-text     不识别页面文字（默认识别：每页旁一个 .txt，PDF 里可选中、可搜索的文字层；\n"
        "                需要 tesseract-ocr-chi-sim，每页约需数秒 CPU，在下载之后以最低优先级进行）\n"
        "  --archive     列出保存位置里已保存的报纸：每期一行，最新的在前，注明缺少的页和 PDF\n"
        "  --search WORDS...\n"
        "                在保存位置里已识别的文字中搜索，每处一行（日期、报纸、版面、页码和上下文），\n"
        "                最新的在前；写多个词时每个词都须出现。第一次搜索时建立全文索引 DIR/.pagiro-index.sqlite\n"
        "  --limit N, --offset N\n"
        "                与 --search 一起用：显示 N 处（默认 200），跳过前 N 处\n"
        "  --reindex     按已保存页面的文字重新建立全文索引\n"
        "  --check       检查整个全文索引；损坏的索引移到一边并重新建立\n"
        "  --help        显示本说明\n"
        "  --version     显示版本\n"
        "\n"
        "已在磁盘上的文件不再下载；中断（Ctrl-C）后再次运行会从中断处继续，并先说明还有多少文件未完成。\n"
        "标准错误是终端时，下载中有一行实时进度：正在下载的版面和页、完成的文件数和百分比、失败的文件、\n"
        "收到的字节数、速度和剩余时间；输出到文件或管道时只有逐行的记录。\n"
        "总是直接连接站点：环境变量 http_proxy、https_proxy、no_proxy、ALL_PROXY 不起作用。\n"
        "\n"
        "退出码：\n"
        "  0    要求的文件全部在磁盘上（--list、--help、--version 成功时也是 0）\n"
        "  1    有文件没有保存或有页面无法识别文字（最后逐个列出，附原因）；--search 没有找到；\n"
        "       没有文字识别的中文语言数据（请安装，或加 --no-text）\n"
        "  2    命令行、网址、站点或版面名称有误\n"
        "  3    无法连接站点，或无法获取这一期的版面列表\n"
        "  4    保存位置无法写入、正被另一个 Pagiro 使用，或磁盘已满；全文索引无法打开\n"
        "  130  被 SIGINT（Ctrl-C）中断；143 被 SIGTERM 中断\n";
    // Each "SITE" is replaced, and the search resumes after the inserted text, so a defaultSite
    // that itself contains "SITE" is not replaced again.
    for (std::size_t at = text.find("SITE"); at != std::string::npos; at = text.find("SITE", at)) {
        text.replace(at, 4, defaultSite);
        at += defaultSite.size();
    }
    return text;
}

}  // namespace pagiro
