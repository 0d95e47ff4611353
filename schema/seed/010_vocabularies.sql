-- The vocabularies that login and registration read, with their standard entries (event
-- kinds are found by name, so their names are the system's), and the vocabularies the kernel
-- names, empty but for the content type of read confirmations. Entry ids below 10000 are the
-- schema's fixed ids (847: the administrators' role; 3858: a sent message). Vocabulary ids 901
-- and up keep clear of the small ids that tests give their own rows.
INSERT INTO vocab_vocabs (vocab_id, vocab_name) VALUES
  (901, 'Contact_Role'),
  (902, 'Contact_WS'),
  (903, 'Doc_EventKind'),
  (904, 'Doc_Kind'),
  (905, 'Doc_RefKind'),
  (906, 'Doc_ContentType'),
  (907, 'Pub_Pattern');

INSERT INTO vocabs (vocab_id, value_id, code, parent, name, value) VALUES
  (901, 847, 1, 0, 'Администратор', 'Администратор'),
  (902, 911, 1, 0, 'Документооборот', 'documents'),
  (903, 3853, 1, 0, 'created', 'Создан'),
  (903, 3854, 2, 0, 'saved', 'Сохранен'),
  (903, 3855, 3, 0, 'deleted', 'Удален'),
  (903, 3856, 4, 0, 'running', 'Выполняется'),
  (903, 3857, 5, 0, 'received', 'Получен'),
  (903, 3858, 6, 0, 'sent', 'Отправлено сообщение'),
  (903, 3859, 7, 0, 'renamed', 'Переименован'),
  (903, 3860, 8, 0, 'modified', 'Изменен'),
  (903, 3861, 9, 0, 'moved', 'Перемещен'),
  (903, 3862, 10, 0, 'copied', 'Скопирован'),
  -- The content type of a read confirmation.
  (906, 3863, 99, 0, 'rtf.generic', 'rtf.generic');

-- The status a new formalized document gets is found by its name among those of access type 1.
UPDATE vocabs SET value_access_type = 1 WHERE value_id = 3853;
