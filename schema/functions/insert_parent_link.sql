-- Links DOC_ID under PARENT_ID in the document tree of KIND_ID through the kind's tree
-- reference (a property of kind 9 with docprop_tree_kind > 0). Tree kind 2 points from the
-- child to its parent, tree kind 1 from the parent to the child; an earlier link of the pair
-- is replaced. A kind with none or several tree references links through its one property of
-- tree kind 1 (an error when there is not exactly one).
CREATE OR REPLACE FUNCTION insert_parent_link(kind_id integer, doc_id integer, parent_id integer)
RETURNS void LANGUAGE plpgsql AS $$
DECLARE
  tree_props integer;
  prop integer;
  tree_kind integer;
BEGIN
  SELECT count(*), min(docprop_id), min(docprop_tree_kind) INTO tree_props, prop, tree_kind
    FROM doc_kind_properties
   WHERE dockind_id = kind_id AND docprop_kind = 9 AND docprop_tree_kind > 0;
  IF tree_props = 1 AND tree_kind = 2 THEN
    DELETE FROM doc_references
     WHERE docpropsource_id = prop
       AND ((docsource_id = parent_id AND doctarget_id = doc_id) OR doctarget_id = parent_id);
    INSERT INTO doc_references (docsource_id, docpropsource_id, doctarget_id)
      VALUES (doc_id, prop, parent_id);
  ELSIF tree_props = 1 AND tree_kind = 1 THEN
    DELETE FROM doc_references
     WHERE docpropsource_id = prop
       AND ((docsource_id = doc_id AND doctarget_id = parent_id) OR doctarget_id = doc_id);
    INSERT INTO doc_references (docsource_id, docpropsource_id, doctarget_id)
      VALUES (parent_id, prop, doc_id);
  ELSE
    SELECT docprop_id INTO STRICT prop
      FROM doc_kind_properties WHERE dockind_id = kind_id AND docprop_tree_kind = 1;
    INSERT INTO doc_references (docsource_id, docpropsource_id, doctarget_id)
      VALUES (parent_id, prop, doc_id);
  END IF;
END $$;
