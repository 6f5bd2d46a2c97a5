#pragma once

// The search-result report form.
#include <QObject>

class TSearchResForm : public QObject {
    Q_OBJECT
public:
    explicit TSearchResForm(QObject *parent = nullptr);
};

extern TSearchResForm *SearchResForm;
