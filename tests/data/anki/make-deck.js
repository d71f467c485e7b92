// Writes the decks of this folder with a deck writer that is not ours. The writer knows
// one note type of two fields; each layout below renames it and its fields in the
// collection the writer holds, and hands it the note's further fields joined by the
// separator of fields, 0x1F, as the writer itself joins Front and Back.
const fs = require('fs');
const AnkiExport = require('anki-apkg-export').default;

function deck(file, deckName, typeName, fields, notes) {
    const apkg = new AnkiExport(deckName);
    if (typeName !== undefined) {
        const row = apkg.db.exec('SELECT models FROM col WHERE id = 1')[0].values[0][0];
        const models = JSON.parse(row);
        const model = models[String(apkg.topModelId)];
        model.name = typeName;
        model.flds = fields.map((name, ord) => ({ ...model.flds[0], name, ord }));
        apkg.db.run('UPDATE col SET models = ? WHERE id = 1', [JSON.stringify(models)]);
    }
    for (const note of notes)
        apkg.addCard(note[0], note.slice(1).join('\x1f'));
    return apkg.save().then(zip => fs.writeFileSync(file, zip, 'binary'));
}

Promise.all([
    // The writer's own note type, Front and Back, in "Kanji::Grade 1", with HTML, a sound
    // tag, an image and furigana in the fields.
    deck('npm-deck.apkg', 'Kanji::Grade 1', undefined, [], [
        ['山', 'やま<br>mountain'],
        ['<b>川</b>', 'river [sound:kawa.mp3]'],
        ['日[ひ]', 'day, sun<img src="hi.png">'],
        ['一つ', 'one &amp; only'],
    ]),
    deck('basic.apkg', 'Vocabulary', 'Basic', ['Front', 'Back'], [
        ['山', 'やま・サン<br>mountain'],
        ['<div>水</div>', '<div>みず、スイ</div><div>water</div>'],
        ['人', 'person'],
    ]),
    deck('basic-reversed.apkg', 'Vocabulary', 'Basic (and reversed card)', ['Front', 'Back'], [
        ['東京', 'とうきょう\nTokyo'],
        ['ラーメン', 'ラーメン<br/>ramen'],
    ]),
    deck('japanese-support.apkg', 'Japanese', 'Japanese (recognition)',
        ['Expression', 'Meaning', 'Reading'], [
            ['日本', 'Japan', '日本[にほん]'],
            ['食べる', 'to eat', '食[た]べる'],
            ['<ruby>木<rt>き</rt></ruby>', 'tree', ''],
        ]),
    deck('core-vocabulary.apkg', 'Core 2000', 'Core 2000',
        ['Vocabulary-Kanji', 'Vocabulary-Furigana', 'Vocabulary-Kana', 'Vocabulary-English',
            'Vocabulary-Audio', 'Vocabulary-Pos', 'Caution', 'Expression', 'Reading',
            'Sentence-Kana', 'Sentence-English', 'Sentence-Audio'], [
            ['会う', '会[あ]う', 'あう', 'meet', '[sound:au.mp3]', 'Verb', '', '明日友達に会う。',
                '明日[あした] 友達[ともだち]に 会[あ]う。', 'あしたともだちにあう。',
                'I meet a friend tomorrow.', '[sound:s_au.mp3]'],
            ['青い', '青[あお]い', 'あおい', 'blue', '', 'Adjective', '', '空が青い。',
                '空[そら]が 青[あお]い。', 'そらがあおい。', 'The sky is blue.', ''],
        ]),
    deck('kanji.apkg', 'Kanji', 'Kanji', ['Kanji', 'Meaning', 'Onyomi', 'Kunyomi', 'Examples'], [
        ['生', 'life', 'セイ、ショウ', 'い.きる, う.まれる', '先生[せんせい]'],
        ['一', 'one', 'イチ', '', '一[ひと]つ'],
        ['込', 'crowded', '', 'こ.む', '込[こ]み'],
    ]),
    deck('keyword-story.apkg', 'Keywords', 'Keyword Story',
        ['Kanji', 'Keyword', 'Story', 'Frame number'], [
            ['口', 'mouth', 'A square mouth.', '11'],
            ['日', 'day', 'The sun in a window.', '12'],
        ]),
    deck('japanese-names.apkg', '語彙', '日本語', ['漢字', '読み', '意味'], [
        ['猫', 'ねこ', 'cat'],
        ['犬', 'いぬ', 'dog'],
    ]),
]);
