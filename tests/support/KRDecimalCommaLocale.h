#pragma once

#include <locale>
#include <string>

/** Makes the global C++ locale, while it lives, one whose numbers have a decimal comma and grouped
    digits ("1.234,5"), as a host may set it. Built on the classic locale, so no locale need be
    installed; C's locale stays as it is (nothing of the program's numbers goes through it). */
class KRDecimalCommaLocale
{
public:
    KRDecimalCommaLocale()
        : previous(std::locale::global(std::locale(std::locale::classic(), new DecimalComma)))
    {
    }

    ~KRDecimalCommaLocale() { std::locale::global(previous); }

private:
    struct DecimalComma : std::numpunct<char>
    {
        char do_decimal_point() const override { return ','; }
        char do_thousands_sep() const override { return '.'; }
        std::string do_grouping() const override { return "\3"; }
    };

    const std::locale previous;

    KRDecimalCommaLocale(const KRDecimalCommaLocale&) = delete;
    KRDecimalCommaLocale& operator=(const KRDecimalCommaLocale&) = delete;
};
