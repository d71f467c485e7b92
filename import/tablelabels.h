#pragma once

// The labels of the two lines at the head of a delimited file that KDE's vocabulary library
// exports, "Title:" and "Author:" in English and in each of the 68 languages of
// its translations (ar, az, be, bg, br, bs, ca, ca@valencia, cs, cy, da, de, el, en_GB, eo, es, et,
// eu, fa, fi, fr, ga, gl, he, hi, hne, hr, hu, is, it, ja, ka, kk, km, ko, lt, lv, mai, mk, ml, mr,
// ms, nb, nds, ne, nl, nn, oc, pa, pl, pt, pt_BR, ro, ru, se, si, sk, sl, sq, sv, tg, th, tr, ug,
// uk, vi, zh_CN, zh_TW). Written by scripts/kvtml-labels.py from Debian's libkeduvocdocument-data:
// do not edit.

#include <array>

namespace Vantoro::Import {

inline constexpr std::array<const char16_t *, 41> TitleLabels{
    u"Başlık:",  u"Başlıq:",   u"Cím:",      u"Izenburua:",   u"Naslov:",  u"Nimi:",
    u"Název:",   u"Názov:",    u"Otsikko:",  u"Pavadinimas:", u"Rubrik:",  u"Teideal:",
    u"Titel:",   u"Title:",    u"Titlu:",    u"Titolo:",      u"Titre :",  u"Tittel:",
    u"Titulli:", u"Tytuł:",    u"Títol :",   u"Títol:",       u"Título:",  u"Virsraksts:",
    u"Τίτλος:",  u"Атауы:",    u"Заглавие:", u"Заголовок:",   u"العنوان:", u"ماۋزۇ:",
    u"शिर्षक :",  u"शीर्षक:",    u"सीर्सक:",    u"തലക്കെട്ടു്:",     u"หัวเรื่อง:",  u"სათაური:",
    u"ចំណងជើង ៖", u"タイトル:", u"标题：",    u"標題：",       u"제목:",
};

inline constexpr std::array<const char16_t *, 36> AuthorLabels{
    u"Auteur:",     u"Auteur :",   u"Author:",
    u"Autor :",     u"Autor:",     u"Autore:",
    u"Autori:",     u"Autoria:",   u"Autorius:",
    u"Autors:",     u"Avtor:",     u"Aŭtoro:",
    u"Egilea:",     u"Forfattar:", u"Forfatter:",
    u"Författare:", u"Müəllif:",   u"Szerző:",
    u"Tekijä:",     u"Yazar:",     u"Údar:",
    u"Συγγραφέας:", u"Автор:",     u"Авторы:",
    u"ئاپتور:",     u"المؤلّف:",    u"लेखक :",
    u"लेखक:",        u"लेखकः",       u"രചയിതാവു്:",
    u"ผู้เขียน:",      u"ავტორი:",    u"អ្នក​និពន្ធ ៖",
    u"作者:",       u"作者：",     u"작성자:",
};

} // namespace Vantoro::Import
