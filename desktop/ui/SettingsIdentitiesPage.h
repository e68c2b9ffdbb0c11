#pragma once

#include <QWidget>

class QPushButton;
class QTableView;

namespace table {
class TableModel;
}

namespace desktop {

class DataModuleActions;
class TDM;

// The settings dialog's page "Identities": the identities as a read-only grid ("Default",
// "AutoLogin", "User name", the two flags drawn as a picture where true) and the buttons of
// the data module's identity actions. Choosing a row makes that identity the data module's
// current one, which the actions work on; the dialog gives the logged-in identity back its
// place when the page is left.
class SettingsIdentitiesPage : public QWidget {
    Q_OBJECT
public:
    SettingsIdentitiesPage(TDM &dm, DataModuleActions &actions, QWidget *parent = nullptr);

    QTableView *grid() const { return m_grid; }
    QPushButton *closeButton() const { return m_close; }

private:
    void selectCurrentIdentity();

    TDM &m_dm;
    table::TableModel *m_model;
    QTableView *m_grid;
    QPushButton *m_close;
};

} // namespace desktop
