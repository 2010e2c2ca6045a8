// qxfont-editor: the QX Font Editor window.
#include "QXFontEditor.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    qx::ui::SetUpApplication(app);
    qx::ui::TQXFontForm QXFontForm;
    QXFontForm.show();
    return app.exec();
}
