-- The document kinds a reference property (kind 9) may point to, from its 'Doc_RefKind'
-- entry: a root entry (parent 0) named by the decimal property id, with one child per allowed
-- kind whose name is the kind's code in 'Doc_Kind' and whose value is a filter text. Each
-- child gives the 'Doc_Kind' entry of that code: its value id (the kind id), its name (shown)
-- and the filter, in the children's order (by value id). With p_required a property without a
-- root entry fails (ORA-01403), as reading the entry into a variable does; otherwise it lists
-- nothing.
CREATE OR REPLACE FUNCTION docf_ref_kinds(p_docprop_id integer, p_required boolean)
RETURNS TABLE (dockind_id integer, dockind_descr text, dockind_filter text)
LANGUAGE plpgsql STABLE AS $$
DECLARE
  root integer;
BEGIN
  SELECT min(r.value_id) INTO root FROM vocabs r
   WHERE r.vocab_id = get_vocab_id('Doc_RefKind') AND r.parent = 0
     AND r.name = p_docprop_id::text;
  IF root IS NULL THEN
    IF p_required THEN
      RAISE EXCEPTION 'ORA-01403: no data found';
    END IF;
    RETURN;
  END IF;
  RETURN QUERY
    SELECT k.value_id, k.name, c.value
      FROM vocabs c
      JOIN vocabs k ON k.vocab_id = get_vocab_id('Doc_Kind') AND k.code::text = trim(c.name)
     WHERE c.vocab_id = get_vocab_id('Doc_RefKind') AND c.parent = root
     ORDER BY c.value_id;
END $$;
