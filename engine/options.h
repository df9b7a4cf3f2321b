#pragma once

namespace vedolan {

// The cutting method as the user confirmed it before a calculation. The field names are those of
// the controls of the cutting-method dialog that hold them.
struct CuttingOptions
{
    bool CheckBox1 = false; // "Крупные детали сначала"
    bool CheckBox2 = false; // "Выбрать максимальный деловой остаток"
    double Edit1 = 95.0;    // minimum significant strip fill, percent
    bool RadioButton1 = true;  // merge kinds when length and width coincide
    bool RadioButton2 = false; // merge kinds when length or width coincides
    bool CBAddFirst = false; // "Приоритетное использование дополнительных листов"
    bool CBUseOthodBase = false; // "Использовать базу деловых остатков"
    int CBox_Size = 0;           // map size: 0 small, 1 large
    int CBox_DtlList = 0;        // detail list on the map: 0 small font in 3 columns, 1 large in 2
    int RG_Show = -1;            // what blanks are labelled with; -1 none selected
    bool CheckBox5 = true;       // "Длина реза"
    bool CheckBox4 = true;       // "Количество резов"
    bool CheckBox6 = true;       // "Периметр деталей"
    bool CheckBox3 = true;       // "Подпись заказчика"
    bool CheckBox7 = true;       // "Текстуру деталей"
    bool CBOptimize = false;     // "Минимум листов"
    int EOptimizeTime = 10;      // its time limit, seconds

    bool largeFirst() const { return CheckBox1; }
    bool maxOffcut() const { return CheckBox2; }
    double fillMin() const { return Edit1 / 100.0; }
    bool mergeOnEither() const { return RadioButton2 && !RadioButton1; }

    // Any strip fill above 100 % is allowed (then only a kind's own best variant passes); the
    // limit only keeps absurd numbers out of an order file.
    static constexpr double kMaxFillPercent = 1000.0;
    static constexpr int kMinOptimizeSeconds = 1;
    static constexpr int kMaxOptimizeSeconds = 3600;
};

} // namespace vedolan
