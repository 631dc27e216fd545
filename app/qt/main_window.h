#pragma once
// MainWindow and its controls, named by role, laid out as the program's design
// gives them. It holds no behaviour: QtUi reads and changes the controls and
// reports their events.

#include <array>

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPixmap>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QWidget>

#include "app/qt/first_cell_delegate.h"
#include "app/qt/list_model.h"
#include "app/qt/list_view.h"
#include "app/qt/progress_delegate.h"
#include "app/qt/tab_page.h"
#include "app/qt/text_codec.h"
#include "app/ui_event.h"

namespace pagiro {

// The client area; with a thin frame and a title bar the outer size is 613 × 350.
inline constexpr QSize mainWindowClientSize(607, 327);

class MainWindow final : public QWidget {
    Q_OBJECT
public:
    // siteOrigin: the start of urlEdit's initial address.
    MainWindow(TextCodec& codec, const QString& siteOrigin);

    // Centred on the screen; page "获取" in front.
    void showCentred();

    // Members are destroyed in reverse order: every control goes before the
    // widget that holds it, and the models outlive their views.
    const std::array<QPixmap, 5> taskStateImages;
    ListModel sectionModel;
    ListModel taskModel;
    FirstCellDelegate sectionDelegate;
    ProgressDelegate progressDelegate;

    QTabWidget tabs;              // 选择夹1
    TabPage fetchTab;             // "获取"
    TabPage downloadTab;          // "下载"
    TabPage aboutTab;             // "关于"
    QLineEdit urlEdit;            // 编辑框1
    QPushButton fetchListButton;  // 按钮1
    ListView sectionList;         // 超级列表框1
    ListView taskList;            // 超级列表框2
    QLabel titleLabel;            // 标签1
    QLabel creditLabel;           // 标签2
    QStatusBar statusBar;         // 状态条1
    QLabel statusText;            // its one part

    QMenu sectionMenu;  // "右键"
    QMenu taskMenu;     // "右键2"
    QTimer progressTimer;    // 时钟1
    QTimer completionTimer;  // 时钟2
};

// What the menu item reports when chosen.
UiEvent menuItemEvent(const QAction& item);

}  // namespace pagiro
