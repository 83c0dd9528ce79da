/*
 * Builds the widget tree of a dialog and fills in its fixed texts. setupUi() creates and names the
 * widgets, nests them in layouts, calls retranslateUi() for the texts and connects slots by object
 * name at the very end, when the names exist. retranslateUi() works through the pointers setupUi()
 * stores, so it cannot run first. The pointers are public, so the code using the dialog can fill
 * the labels, the text box and the progress bar after setupUi().
 */
#ifndef UI_PVUPDATEDIALOG_H
#define UI_PVUPDATEDIALOG_H

#include <QtCore/QCoreApplication>
#include <QtCore/QMetaObject>
#include <QtWidgets/QDialog>
#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpacerItem>
#include <QtWidgets/QTextEdit>
#include <QtWidgets/QVBoxLayout>

// The widgets of the update dialog. Every widget and layout is created with
// the dialog as its parent; the dialog owns them and this class deletes
// nothing. Used on the GUI thread.
class Ui_updateDialog
{
public:
    // The dialog's outer layout. From top to bottom it holds the icon with the text column, the
    // status row, the progress bar, the dividing line and the button row.
    QVBoxLayout *verticalLayout_2 = nullptr;
    QHBoxLayout *horizontalLayout_2 = nullptr;
    QLabel *iconLabel = nullptr;
    QVBoxLayout *verticalLayout = nullptr;
    QLabel *boldLabel = nullptr;
    QLabel *titleLabel = nullptr;
    QTextEdit *textEdit = nullptr;
    QHBoxLayout *horizontalLayout_3 = nullptr;
    QLabel *progressLabel = nullptr;
    QSpacerItem *horizontalSpacer_2 = nullptr;
    QLabel *warnIcon = nullptr;
    QLabel *warnLabel = nullptr;
    QProgressBar *progressBar = nullptr;
    QFrame *line = nullptr;
    QHBoxLayout *horizontalLayout = nullptr;
    QLabel *homeLabel = nullptr;
    QSpacerItem *horizontalSpacer = nullptr;
    QPushButton *startButton = nullptr;
    QPushButton *cancelButton = nullptr;

    // Call it once per dialog: a second call would create another set of widgets and overwrite
    // these pointers, and its outer layout would be refused, since a widget that has a layout
    // takes no other.
    void setupUi(QDialog *updateDialog)
    {
        if (updateDialog->objectName().isEmpty())
            updateDialog->setObjectName(QStringLiteral("updateDialog"));
        updateDialog->resize(497, 350);
        // Passing the dialog installs this layout on it. The inner layouts start without a parent
        // and get one from addLayout().
        verticalLayout_2 = new QVBoxLayout(updateDialog);
        verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
        horizontalLayout_2 = new QHBoxLayout();
        horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
        iconLabel = new QLabel(updateDialog);
        iconLabel->setObjectName(QStringLiteral("iconLabel"));
        QSizePolicy iconPolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
        // A new QSizePolicy has the height-for-width flag off, so the label's own flag is carried
        // over before the policy is replaced.
        iconPolicy.setHeightForWidth(iconLabel->sizePolicy().hasHeightForWidth());
        iconLabel->setSizePolicy(iconPolicy);
        horizontalLayout_2->addWidget(iconLabel);

        verticalLayout = new QVBoxLayout();
        verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
        boldLabel = new QLabel(updateDialog);
        boldLabel->setObjectName(QStringLiteral("boldLabel"));
        QSizePolicy boldPolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        boldPolicy.setHeightForWidth(boldLabel->sizePolicy().hasHeightForWidth());
        boldLabel->setSizePolicy(boldPolicy);
        // 16777215 is Qt's largest widget size: the width stays unlimited and only the height is
        // capped, at 48 pixels.
        boldLabel->setMaximumSize(QSize(16777215, 48));
        boldLabel->setAlignment(Qt::AlignLeading | Qt::AlignLeft | Qt::AlignVCenter);
        verticalLayout->addWidget(boldLabel);
        titleLabel = new QLabel(updateDialog);
        titleLabel->setObjectName(QStringLiteral("titleLabel"));
        QSizePolicy titlePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        titlePolicy.setHeightForWidth(titleLabel->sizePolicy().hasHeightForWidth());
        titleLabel->setSizePolicy(titlePolicy);
        titleLabel->setAlignment(Qt::AlignLeading | Qt::AlignLeft | Qt::AlignTop);
        verticalLayout->addWidget(titleLabel);
        textEdit = new QTextEdit(updateDialog);
        textEdit->setObjectName(QStringLiteral("textEdit"));
        textEdit->setReadOnly(true);
        verticalLayout->addWidget(textEdit);
        horizontalLayout_2->addLayout(verticalLayout);
        verticalLayout_2->addLayout(horizontalLayout_2);

        horizontalLayout_3 = new QHBoxLayout();
        // No spacing, so that warnIcon and warnLabel stand directly side by side.
        horizontalLayout_3->setSpacing(0);
        horizontalLayout_3->setObjectName(QStringLiteral("horizontalLayout_3"));
        progressLabel = new QLabel(updateDialog);
        progressLabel->setObjectName(QStringLiteral("progressLabel"));
        horizontalLayout_3->addWidget(progressLabel);
        // The expanding spacer takes the spare width, which keeps progressLabel at the left edge
        // and the warning at the right.
        horizontalSpacer_2 = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
        horizontalLayout_3->addItem(horizontalSpacer_2);
        warnIcon = new QLabel(updateDialog);
        warnIcon->setObjectName(QStringLiteral("warnIcon"));
        horizontalLayout_3->addWidget(warnIcon);
        warnLabel = new QLabel(updateDialog);
        warnLabel->setObjectName(QStringLiteral("warnLabel"));
        horizontalLayout_3->addWidget(warnLabel);
        verticalLayout_2->addLayout(horizontalLayout_3);

        progressBar = new QProgressBar(updateDialog);
        progressBar->setObjectName(QStringLiteral("progressBar"));
        // The range stays at Qt's default of 0 to 100, so the bar shows about a quarter full until
        // a caller sets its own value.
        progressBar->setValue(24);
        progressBar->setTextVisible(false);
        verticalLayout_2->addWidget(progressBar);

        line = new QFrame(updateDialog);
        line->setObjectName(QStringLiteral("line"));
        line->setFrameShape(QFrame::HLine);
        line->setFrameShadow(QFrame::Sunken);
        verticalLayout_2->addWidget(line);

        horizontalLayout = new QHBoxLayout();
        horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
        homeLabel = new QLabel(updateDialog);
        homeLabel->setObjectName(QStringLiteral("homeLabel"));
        horizontalLayout->addWidget(homeLabel);
        horizontalSpacer = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
        horizontalLayout->addItem(horizontalSpacer);
        startButton = new QPushButton(updateDialog);
        startButton->setObjectName(QStringLiteral("startButton"));
        startButton->setMinimumSize(QSize(80, 0));
        startButton->setAutoDefault(true);
        horizontalLayout->addWidget(startButton);
        cancelButton = new QPushButton(updateDialog);
        cancelButton->setObjectName(QStringLiteral("cancelButton"));
        cancelButton->setMinimumSize(QSize(80, 0));
        horizontalLayout->addWidget(cancelButton);
        verticalLayout_2->addLayout(horizontalLayout);

        // Both widgets of a pair must exist and share a window, so the order is set after they are
        // created: text, start, cancel.
        QWidget::setTabOrder(textEdit, startButton);
        QWidget::setTabOrder(startButton, cancelButton);

        retranslateUi(updateDialog);

        startButton->setDefault(true);
        // Connects slots of the dialog named on_<object name>_<signal>. It matches by the names
        // set above, so renaming a widget breaks such a connection without a compile error.
        QMetaObject::connectSlotsByName(updateDialog);
    }

    // Can be called again after a language change, but it also empties the icon, heading, title,
    // progress and warning labels (QLabel::setText() drops a pixmap too), so the caller must fill
    // those again afterwards.
    void retranslateUi(QDialog *updateDialog)
    {
        updateDialog->setWindowTitle(QCoreApplication::translate("updateDialog", "Palvo Online Update"));
        iconLabel->setText(QString());
        boldLabel->setText(QString());
        titleLabel->setText(QString());
        progressLabel->setText(QString());
        warnIcon->setText(QString());
        warnLabel->setText(QString());
        // The maker's website, under the domain that config.ini may set.
        const QString site = QStringLiteral("https://www.%1/")
                .arg(QCoreApplication::organizationDomain());
        // Both values go in with one arg() call, so a percent sign in the first is not taken for a
        // place marker. The link is not set to open by itself: a click arrives as the label's
        // linkActivated() signal.
        homeLabel->setText(QStringLiteral("<a style=\"color:#0000c7\" href=\"%1\">%2</a>")
                           .arg(site.toHtmlEscaped(),
                                QCoreApplication::translate("updateDialog", "Visit Website")));
        startButton->setText(QCoreApplication::translate("updateDialog", "Update"));
        cancelButton->setText(QCoreApplication::translate("updateDialog", "Cancel"));
    }
};

namespace Ui {
// Lets other headers forward-declare Ui::updateDialog and hold a pointer to it without including
// this one.
class updateDialog : public Ui_updateDialog {};
} // namespace Ui

#endif // UI_PVUPDATEDIALOG_H
