// Writes npm-deck.apkg: four notes of the writer's Basic note type (Front, Back) in
// the deck "Kanji::Grade 1", with HTML, a sound tag, an image and furigana in them.
const fs = require('fs');
const AnkiExport = require('anki-apkg-export').default;

const apkg = new AnkiExport('Kanji::Grade 1');
apkg.addCard('山', 'やま<br>mountain');
apkg.addCard('<b>川</b>', 'river [sound:kawa.mp3]');
apkg.addCard('日[ひ]', 'day, sun<img src="hi.png">');
apkg.addCard('一つ', 'one &amp; only', { tags: ['number'] });
apkg.save().then(zip => {
    fs.writeFileSync('npm-deck.apkg', zip, 'binary');
});
